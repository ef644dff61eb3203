// The ids of the string table that every language carries: the built-in
// Traditional Chinese table (message_box.cpp) and the "S" lines of each
// Language/*.lng file. Each is named by what its text says, and the code
// takes every id from here, never as a number: the functions that load or
// show a text take a StringId, so a bare number does not compile.
#pragma once

// Name, id. The comment gives the English text (or its gist) and, for a text
// the code fills in, what goes in.
#define VISTELL_STRING_IDS(X)                                                                      \
  X(kOleInitFailed, 100)                /* "OLE initialisation failed. ..." */                     \
  X(kRestartForLanguageQuestion, 102)   /* "To change the language ... continue (Y/N)?" */         \
  X(kLinkLostToSystemMode, 103)         /* lost the connection: the HMI entered its system mode */ \
  X(kNetworkConnectionFailed, 104)      /* "Network connection failed; please check ..." */        \
  X(kWrongPasswordEnterAgain, 105)      /* "Wrong password, please enter the password again!!" */  \
  X(kLinkLostReconnectQuestion, 106)    /* lost the connection; connect again? */                  \
  X(kWrongPassword, 107)                /* "Wrong password!!" */                                   \
  X(kUploadFailedWrongPassword, 108)    /* "Screen data upload failed - wrong password!!" */       \
  X(kUploadFailed, 109)                 /* "Screen data upload failed!!" */                        \
  X(kElementRotationUnsupported, 110)   /* "Element rotation is not supported" */                  \
  X(kScreenRotationUnsupported, 111)    /* "... does not support rotated HMI screens" */           \
  X(kListAndSliderUnsupported, 112)     /* "List and slider elements are not supported" */         \
  X(kExecutableDone, 113)               /* "The executable file is done" */                        \
  X(kOutputPathIncomplete, 114)         /* the output path lacks a folder, name or extension */    \
  X(kScreensUpdatedReconnect, 115)      /* "The HMI screens have been updated, ... again!!" */     \
  X(kWebServiceCannotStart, 116)        /* "The web service cannot start, ..." */                  \
  X(kUnsupportedElements, 117)          /* "The screens hold elements that are not supported" */   \
  X(kConnectToAddressFailed, 118)       /* "Connecting to the remote %s failed, error code %d" */  \
  X(kShutDownQuestion, 119)             /* "This will shut the computer down; ... (Y/N)?" */       \
  X(kRecordingStoppedUnwritable, 120)   /* recording stopped: the file could not be written */     \
  X(kNoPrinter, 121)                    /* "No printer is set up, ..." */                          \
  X(kRecordingNotStartedInFolder, 122)  /* recording did not start: no file in the folder %s */    \
  X(kRecordingFileGone, 123)            /* recording stopped: the file was removed or replaced */  \
  X(kStandardToolBarName, 124)          /* "Standard": the main toolbar's name */                  \
  X(kRecordVideoToolBarName, 127)       /* "RecordVideo": the recording toolbar's name */          \
  X(kFrameTitle, 128)                   /* "Vistell": the main window's title */                   \
  X(kSelectOneAddress, 150)             /* "Please select one IP address" */                       \
  X(kEnterAddress, 151)                 /* "Please enter the panel's IP address as ..." */         \
  X(kEnterPort, 152)                    /* "Please enter a port between 1 and 65535" */            \
  X(kEnterIntegerInRange, 153)          /* "Please enter an integer between %d and %d." */         \
  X(kWarningCaption, 154)               /* "Warning": the title of the fields' warnings */         \
  X(kUnlockPasswordTooLong, 155)        /* "The unlock password takes at most 19 ..." */           \
  X(kConnectionPasswordBadCharacter, 156) /* no double quote nor a character the code page lacks */ \
  X(kConnectionPasswordTooLong, 157)    /* "The connection password takes at most 19 ..." */       \
  X(kPictureNotLive, 158)               /* "Picture not live!!": the stale picture's mark */       \
  X(kExecutableNotWritten, 159)         /* "... could not be written to %s: %s" (path, why) */     \
  X(kTempFolderTooLong, 160)            /* "Temporary folder path too long: %s" (the folder) */    \
  X(kRecordFolderTooLong, 161)          /* "Record folder path too long: %s" (the folder) */       \
  X(kOutputPathTooLong, 162)            /* the launcher's path is longer than its field holds */   \
  X(kApplicationTitle, 57344)           /* "Vistell": the program's title, the print job's name */

enum class StringId : int {
#define VISTELL_STRING_ID_ENUMERATOR(name, id) name = id,
  VISTELL_STRING_IDS(VISTELL_STRING_ID_ENUMERATOR)
#undef VISTELL_STRING_ID_ENUMERATOR
};

// Every id above, in table order: the ids each language must give a text.
inline constexpr StringId kStringIds[] = {
#define VISTELL_STRING_ID_ENTRY(name, id) StringId::name,
    VISTELL_STRING_IDS(VISTELL_STRING_ID_ENTRY)
#undef VISTELL_STRING_ID_ENTRY
};

constexpr int StringIdNumber(StringId id) { return static_cast<int>(id); }

#undef VISTELL_STRING_IDS
