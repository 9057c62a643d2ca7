#pragma once
// The test definitions that the tests folder offers: what the test list shows and the file
// that each of its entries opens.

#include <string>
#include <vector>

namespace definitions {

struct ListedDefinition {
    std::string Name;     // the file name cut before its last '.', bytes as they are
    std::string FileName; // the entry's own name in the folder, to open it by
};

// Every entry of `folder` (ending with '/') that is no folder and whose name ends in ".txt" in
// any letter case, by name without regard to case. A file name that is not valid UTF-8 is
// listed too: the name keeps its bytes, the list shows it with replacement characters. A file
// named ".txt" alone has no name to list. A folder that cannot be read lists nothing.
std::vector<ListedDefinition> ListDefinitions(const std::string& folder);

} // namespace definitions
