// The CE panel's password table: the accounts of one user level (the page
// the panel shows), a level box, Add and Del, and, while the panel edits an
// entry, its level list, account window and on-screen keyboard as children.
// The mirror decides nothing: it reads the panel's account table, login items
// and edit state, draws them, and sends every touch to the panel.
//
// The accounts' passwords are secrets: they are drawn as one '*' per
// character (so the frame, and with it the web picture, recordings and
// prints, never holds them), never traced, and the table and edit block are
// wiped when the window closes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/read_result.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/core/panel_read.h"
#include "vistell/link/login_item.h"
#include "vistell/syswin/hmi_window.h"
#include "vistell/syswin/globals.h"

class CAccPwdWinCE;
class CInputPwdWinCE;
class CLevelPwdWinCE;

constexpr int kAccountPages = 8;
constexpr int kAccountRows = 8;
constexpr size_t kAccountPageBytes = 3232;
constexpr size_t kAccountFieldBytes = 202;  // 101 UTF-16LE code units
constexpr size_t kAccountPasswordOffset = 1616;
constexpr size_t kAccountEditBlockSize = 408;

// The account table of the open password table (one for the process): the
// page shown, then the pages as request 83 inflates them.
struct AccountTable {
  int32_t page = 0;
  std::array<uint8_t, kAccountTableSize> data{};
};
// Made by the window's constructor, wiped and freed by its destructor.
extern AccountTable* g_AccountTable;
// The panel's edit state (request 88): edit page, edit account and password,
// show-table flag. Wiped when the window closes.
extern std::array<uint8_t, kAccountEditBlockSize> g_AccountEditBlock;
// When the account table was last read: one time for the whole program.
extern KeypadReadClock g_PwdTableReadCE;

// The login-item list as the password table reads it (reply of request
// 84): five head bytes (page to show, selected row, selected cell, one not
// used, the record count) and the records, read with the table's options.
struct PwdTableItems {
  std::array<uint8_t, 5> head{};
  std::vector<LoginItem> items;
};
// Valid only when the head and every record were read whole; otherwise out
// is untouched (the records read before the fault are wiped, not kept).
platform::ReadResult DecodePwdTableItems(const uint8_t* reply, size_t length, PwdTableItems* out);
// The edit block (reply of request 88): short, and out untouched, below its
// 408 bytes; bytes beyond them are not the block's.
platform::ReadResult DecodeAccountEditBlock(const uint8_t* reply, size_t length,
                                            std::array<uint8_t, kAccountEditBlockSize>* out);

// The text of a 101-unit field at offset within the bytes held: read up to
// its zero or its end, never past either, converted to the 8-bit code page.
std::string AccountFieldText(const uint8_t* bytes, size_t size, size_t offset);
// Its length in characters (what a mask shows), read the same way.
size_t AccountFieldLength(const uint8_t* bytes, size_t size, size_t offset);
// One '*' per character.
std::string MaskedText(size_t characters);

// The account and password a row shows (the password already masked) for
// the table's page, by the panel's firmware and edit block.
struct AccountRowTexts {
  std::string account;
  std::string password;
};
AccountRowTexts AccountRowOf(const AccountTable& table, const uint8_t* editBlock, int row);

// Where the window draws its parts, in client coordinates.
struct PwdTableLayout {
  RECT table{};     // T: left, top t, right, bottom
  RECT levelBox{};  // "LEVEL n"
  RECT add{}, del{};
  int c1 = 0;         // the line after "No"
  int cm = 0;         // the line between account and password
  int rowHeight = 0;  // hA + 8
  // Row r (0 to 7) from the line above it (exclusive) to its closing line.
  RECT Row(int r) const;
};
// The layout for a client rectangle (text widths from the text images,
// picture widths from the message pictures loaded).
PwdTableLayout ComputePwdTableLayout(const RECT& client);

// The text cut to fit a cell width: the shortest prefix whose width and that
// of "...  " reach the width, then "...  "; a text that fits is kept.
std::string FitCellText(const std::string& text, int width);

class CPwdTableWinCE : public CHmiWindow {
 public:
  CPwdTableWinCE(const RECT& rect, CHmiView* parent);
  ~CPwdTableWinCE() override;

  void HandleMessage(const ViewMessage* message) override;
  void Refresh() override;
  void PenMove(uint32_t wparam, int x, int y) override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  void PaintClient(GfxContext* context) override;
  void ClientPenDown(uint32_t wparam, int x, int y) override;
  void ClientPenUp(uint32_t wparam, int x, int y) override;

  void RebuildChildren();
  static bool IsOldFirmware();

  const PwdTableLayout& GetLayout() const { return layout_; }
  const std::array<uint8_t, 5>& GetHead() const { return head_; }
  const std::vector<LoginItem>& GetItems() const { return items_; }
  CAccPwdWinCE* GetAccountWindow() const { return account_; }
  CLevelPwdWinCE* GetLevelList() const { return levelList_; }
  CInputPwdWinCE* GetKeyboard() const { return keyboard_; }
  // As the last paint left them: rows drawn and the selection (empty: none).
  const std::vector<RECT>& GetDrawnRows() const { return drawnRows_; }
  const RECT& GetSelection() const { return selection_; }

 private:
  bool HasChildren() const { return account_ || levelList_ || keyboard_; }
  // The account table (when it was due), the login items, the account edit
  // block and the login settings, read together.
  struct AccountRead {
    std::vector<uint8_t> table;
    int tableLength = 0;
    std::vector<uint8_t> items;
    std::vector<uint8_t> block;
    std::vector<uint8_t> settings;
    // The panel answered the table's request; it answered them all.
    bool tableFromPanel = false;
    bool fromPanel = false;
  };
  // Whether a reply came cut (what it would replace stays as it was).
  bool TakeAccountRead(AccountRead& answer);
  void SendClientTouch(uint32_t event, int x, int y);

  // What the window shows dates from this read's asking, the account table
  // from that of the read that brought it: it is read less often.
  PanelRead<AccountRead> accountRead_{Reads()};
  PictureDate tableDate_;
  std::array<uint8_t, 5> head_{};
  std::vector<LoginItem> items_;
  CAccPwdWinCE* account_ = nullptr;
  CLevelPwdWinCE* levelList_ = nullptr;
  CInputPwdWinCE* keyboard_ = nullptr;
  PwdTableLayout layout_;
  std::vector<RECT> drawnRows_;
  RECT selection_{};
};
