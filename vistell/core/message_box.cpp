/*
 * Shows message boxes through platform::Ui() and finds the texts for them. MessageBoxFormat and
 * MessageBoxById both end in ShowBox, where one atomic flag admits a single box at a time across
 * all threads. Texts by id pass through LoadStringById, which asks the installed loader or, with
 * none installed, the built-in table, and then cuts the result. The loader is shared state behind
 * its own mutex.
 */
#include "vistell/core/message_box.h"

#include <atomic>
#include <cstdarg>

#include "platform/codepage.h"
#include "platform/mutex.h"
#include "platform/ui_services.h"
#include "vistell/core/text_utils.h"

namespace {

// Both sizes count one unit more than a text may hold: the cuts below use the size less one, 4095
// and 511.
constexpr size_t kBoxChars = 4096;
constexpr size_t kStringChars = 512;

std::atomic<bool> g_boxBusy{false};
platform::Mutex g_loaderMutex;
StringTableLoader g_loader GUARDED_BY(g_loaderMutex);

struct BuiltInString {
  StringId id;
  const char16_t* text;
};

// Searched from the top, so the order is free while ids are unique; of two entries with one id the
// first would win.
const BuiltInString kBuiltInStrings[] = {
    {StringId::kOleInitFailed, u"OLE 初始化失敗。請確認 OLE 程式庫的版本是否正確。"},
    {StringId::kRestartForLanguageQuestion, u"如果想更換語系;必須先退出應用程式;再執行應用程式; 是否繼續執行(Y/N)?"},
    {StringId::kLinkLostToSystemMode, u"遠端監控失去連線，因為人機進入系統操作模式"},
    {StringId::kNetworkConnectionFailed,
     u"網路連線失敗，請檢查下列項目-\n\n1. 請使用 Ping 指令檢查您的網路連線狀態。\n2. "
     u"請檢查該人機Vistell功能有沒有啟動。\n3. 請檢查該人機是否進入系統目錄。\n4. "
     u"請檢查電腦或網路是否被防火牆或 Proxy 保護。"},
    {StringId::kWrongPasswordEnterAgain, u"密碼輸入錯誤，請重新輸入密碼!!"},
    {StringId::kLinkLostReconnectQuestion, u"遠端監控失去連線，是否重新連線?"},
    {StringId::kWrongPassword, u"密碼輸入錯誤!!"},
    {StringId::kUploadFailedWrongPassword, u"畫面資料上載失敗-密碼輸入錯誤!!"},
    {StringId::kUploadFailed, u"畫面資料上載失敗!!"},
    {StringId::kElementRotationUnsupported, u"軟體不支援元件旋轉"},
    {StringId::kScreenRotationUnsupported, u"軟體不支援人機畫面旋轉"},
    {StringId::kListAndSliderUnsupported, u"軟體不支援列表清單與滑動元件"},
    {StringId::kExecutableDone, u"執行檔製作完成"},
    {StringId::kOutputPathIncomplete, u"輸出的路徑不存在"},
    {StringId::kScreensUpdatedReconnect, u"人機畫面已經被重新更新，請重新連線!!"},
    {StringId::kWebServiceCannotStart, u"無法啟動網頁服務功能，請檢查網路通訊埠是否衝突!!"},
    {StringId::kUnsupportedElements, u"畫面有不支援的元件包括多語輸入, 影片元件, E-CAM, G-Code。"},
    {StringId::kConnectToAddressFailed, u"連線遠端%s失敗，錯誤碼%d"},
    {StringId::kShutDownQuestion, u"此動作會將電腦關機; 是否確定關機(Y/N)?"},
    {StringId::kRecordingStoppedUnwritable, u"錄影已停止，無法寫入影片檔案(磁碟可能已滿)!!"},
    {StringId::kNoPrinter, u"尚未設定印表機，請先在系統中新增印表機!!"},
    {StringId::kRecordingNotStartedInFolder, u"無法開始錄影，無法在資料夾 %s 中建立影片檔案!!"},
    {StringId::kRecordingFileGone, u"錄影已停止，影片檔案已被刪除或取代!!"},
    {StringId::kStandardToolBarName, u"Standard"},
    {StringId::kRecordVideoToolBarName, u"RecordVideo"},
    {StringId::kFrameTitle, u"Vistell"},
    // The dialogs' own warnings.
    {StringId::kSelectOneAddress, u"請選擇一個 IP 位址"},
    {StringId::kEnterAddress, u"請輸入人機的 IP 位址：四個 0 到 255 的數字 (例如 127.0.0.1)"},
    {StringId::kEnterPort, u"請輸入 1 到 65535 之間的連接埠"},
    {StringId::kEnterIntegerInRange, u"請輸入 %d 到 %d 之間的整數。"},
    {StringId::kWarningCaption, u"警告"},
    {StringId::kUnlockPasswordTooLong, u"解鎖密碼最多 19 個字元，只能是字母與數字"},
    {StringId::kConnectionPasswordBadCharacter, u"連線密碼不能含有雙引號 (\") 或系統字碼頁沒有的字元"},
    {StringId::kConnectionPasswordTooLong, u"連線密碼最多 19 個字元 (一個中文字算兩個)"},
    // The not-live mark's line.
    {StringId::kPictureNotLive, u"畫面非即時!!"},
    {StringId::kExecutableNotWritten, u"無法寫入執行檔 %s：%s"},
    {StringId::kTempFolderTooLong, u"暫存資料夾路徑太長：%s"},
    {StringId::kRecordFolderTooLong, u"錄影資料夾路徑太長：%s"},
    {StringId::kOutputPathTooLong, u"輸出檔案路徑最多 511 個字元，未製作執行檔"},
    {StringId::kApplicationTitle, u"Vistell"},
};

// Cuts to at most `units` UTF-16 units without leaving half a surrogate pair.
void CutWide(std::u16string& text, size_t units) {
  if (text.size() <= units) return;
  // A high surrogate as the last kept unit would lose its other half, so it goes too: cut to 511
  // with one at index 510, the text keeps 510 units. The test for zero keeps the index from
  // wrapping.
  if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
  text.resize(units);
}

// Shows one box unless another is open.
int ShowBox(unsigned type, const std::u16string& text) {
  // The exchange tests and sets in one step, so of two threads only one sees false. The loser
  // leaves the flag alone, as it belongs to the open box.
  if (g_boxBusy.exchange(true, std::memory_order_acquire)) return 0;
  int result = platform::Ui().MessageBox(text, u"Vistell", type);
  g_boxBusy.store(false, std::memory_order_release);
  return result;
}

}  // namespace

int MessageBoxFormat(unsigned type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  bool ok = FormatTextV(text, format, args);
  va_end(args);
  if (!ok) return 0;
  // Converted before the cut because the limit counts UTF-16 units; 4095 bytes of UTF-8 would hold
  // only 1365 Chinese characters of three bytes each.
  std::u16string wide = Utf8ToWide(text);
  CutWide(wide, kBoxChars - 1);
  return ShowBox(type, wide);
}

int MessageBoxById(unsigned type, StringId id) { return ShowBox(type, LoadStringById(id)); }

std::u16string BuiltInStringById(StringId id) {
  for (const auto& s : kBuiltInStrings) {
    if (s.id == id) return s.text;
  }
  return {};
}

std::u16string LoadStringById(StringId id) {
  // The loader is copied under the lock and called outside it, so a slow loader holds up no other
  // thread and one that calls back into these functions cannot deadlock. A loader just replaced
  // may therefore still be running.
  StringTableLoader loader;
  {
    platform::MutexLock lock(g_loaderMutex);
    loader = g_loader;
  }
  std::u16string text;
  if (loader) {
    // A refusal discards whatever the loader wrote and does not fall back to the built-in table.
    if (!loader(id, text)) text.clear();
  } else {
    text = BuiltInStringById(id);
  }
  CutWide(text, kStringChars - 1);
  return text;
}

// Parts beyond the last "%s" are dropped, and a "%s" without a part stays as written. The pattern
// was cut to 511 units, but the filled text is not cut again.
std::u16string LoadStringFilled(StringId id, std::initializer_list<std::u16string> parts) {
  const std::u16string pattern = LoadStringById(id);
  std::u16string text;
  size_t from = 0;
  for (const std::u16string& part : parts) {
    const size_t at = pattern.find(u"%s", from);
    if (at == std::u16string::npos) break;
    text += pattern.substr(from, at - from) + part;
    // Skips the two units of "%s" in the pattern. "A %s B %s" with the parts "%s" and "x" gives "A
    // %s B x".
    from = at + 2;
  }
  return text + pattern.substr(from);
}

void SetStringTableLoader(StringTableLoader loader) {
  platform::MutexLock lock(g_loaderMutex);
  g_loader = std::move(loader);
}
