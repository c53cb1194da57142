// What one run learns of the names of its directories: a plain record that
// the working state owns and the platform's name resolution fills.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace last10ca {

// What a run knows of the names of its few directories. Each directory of a
// DOS name is resolved once and each directory of the host is listed at most
// once; the files the program itself creates or deletes are kept in step. A
// file that another program creates during the run under a spelling of other
// case is seen from the next run on. The run owns one from its start to its
// end and passes it to every call that resolves a name; a new one knows
// nothing yet. Windows matches names itself and keeps nothing in it.
struct Names {
  // A run knows a few directories: each is looked up by going through them.
  // The listings stay where they are as more are added (a deque), since
  // their users keep them.
  struct Directory {
    std::string dos;   // the DOS directory
    std::string host;  // its host directory
  };
  struct DirectoryListing {
    std::string directory;  // a host directory
    std::vector<std::string> entries;
  };
  std::vector<Directory> directories;
  std::deque<DirectoryListing> listings;
  std::vector<std::string> home_components;  // as the home directory text has them
  std::vector<std::string> home_spelling;    // as pcexpress gave them
  bool home_is_absolute = false;
};

}  // namespace last10ca
