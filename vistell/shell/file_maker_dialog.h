// The file-maker dialog (template 140) and the make-file command (32786): the
// values a stand-alone launcher starts its panel connection with, and the
// making of the launcher from them.
#pragma once
#include "widgets/dialog.h"
#include <cstdint>
#include <string>

#include "vistell/shell/settings.h"

class PanelFinder;
class QCheckBox;
class QLineEdit;


class CFileMakerDialog : public widgets::Dialog {
  Q_OBJECT
 public:
  // The finder serves the search button; not owned, may be null (no search).
  explicit CFileMakerDialog(PanelFinder* finder, QWidget* parent = nullptr);

  std::u16string m_OutputPath;
  // No address is assumed: the user types one or searches for the panel;
  // OK takes only an address a panel can have.
  std::u16string m_Address;
  std::u16string m_Port = u"12348";
  std::u16string m_Password;
  int32_t m_Unlock = 1;
  std::u16string m_UnlockPassword;

  void OnInitDialog();

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnBrowse();
  void OnSearch();

  PanelFinder* finder_;
  QLineEdit* address_;
  QLineEdit* port_;
  QLineEdit* password_;
  QCheckBox* unlock_;
  QLineEdit* unlockPassword_;
  QLineEdit* output_;
  bool initialised_ = false;
};

// True for an output path with a root, a folder, a file name and an extension.
bool IsCompleteOutputPath(const std::string& path);
// The launcher's command line of the dialog's values, in UTF-8 as the
// launcher keeps it; a word that would vanish or fall apart where the
// launcher splits the line is quoted.
std::string LauncherParameters(const CFileMakerDialog& dialog);
// Makes a confirmed dialog's launcher from the program folder (empty: the
// running program's); shows kExecutableDone on success; the making's result.
int32_t MakeLauncher(const CFileMakerDialog& dialog, const std::string& programFolder = {},
                     const std::string& programPath = {});
// The command: the dialog, then the launcher. -1 when cancelled.
int32_t RunMakeFileCommand(PanelFinder* finder, QWidget* parent);
