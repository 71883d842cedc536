// Answers the save dialog with a fixed file name in a fresh temporary folder,
// and reads back what was written there. Restores the dialog handler it found.
#pragma once

#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "core/temp_folder.h"

namespace gui_test {

class SaveDialogAnswer {
 public:
  SaveDialogAnswer(const char *folder_prefix, const char *file_name) : folder_(make_temp_folder(folder_prefix)) {
    char file[QOR_PATH_CHARS];
    ok_ = !folder_.empty() && path_frompathname(folder_.c_str(), &s_path, file, sizeof file) == 0;
    strncpy(s_name, file_name, sizeof s_name - 1);
    before_ = filedialog_sethandler(+[](e_qor_filedialog_kind, short, const char *, char *name, short *path,
                                        t_qor_uint *, const t_qor_uint *, short) -> short {
      strcpy(name, s_name);
      *path = s_path;
      return 0;
    });
  }
  ~SaveDialogAnswer() {
    filedialog_sethandler(before_);
    if (!folder_.empty()) remove_folder(folder_);
  }
  SaveDialogAnswer(const SaveDialogAnswer &) = delete;
  SaveDialogAnswer &operator=(const SaveDialogAnswer &) = delete;

  bool ok() const { return ok_; }
  // Leaves a further dialog unanswered.
  void stop_answering() { filedialog_sethandler(nullptr); }
  std::string written() const {
    std::ifstream in(folder_ + "/" + s_name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static inline short s_path = 0;
  static inline char s_name[QOR_PATH_CHARS] = "";
  std::string folder_;
  bool ok_ = false;
  qor_filedialog_handler before_ = nullptr;
};

}  // namespace gui_test
