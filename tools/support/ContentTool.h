#pragma once
// The command line the content makers share ("TOOL ROOT": make the content
// under the data folder ROOT) and what main answers for it.

#include <functional>
#include <string>

// Makes the content under root, which ends in '/'. On failure the text in
// failure (when there is any) is what the tool reports; a maker that has
// reported for itself leaves it empty.
using ContentMaker = std::function<bool(const std::string& root, std::string* failure)>;

// main's exit code: 2 with the usage line unless the arguments are one
// folder, 1 when the maker fails, 0 when the content is made.
int RunContentTool(int argc, char** argv, const ContentMaker& make);
