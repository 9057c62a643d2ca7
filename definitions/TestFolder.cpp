#include "definitions/TestFolder.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace definitions {

namespace {

// Definitions copied from a bench that matched names without regard to case, as its file
// system does, may end in ".TXT": they are definitions here too.
bool HasDefinitionExtension(const std::string& name) {
    constexpr std::string_view extension = ".txt";
    if (name.size() < extension.size()) return false;
    const std::string_view end = std::string_view(name).substr(name.size() - extension.size());
    return std::equal(end.begin(), end.end(), extension.begin(), [](char c, char e) {
        return (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) == e;
    });
}

} // namespace

std::vector<ListedDefinition> ListDefinitions(const std::string& folder) {
    struct Sorted {
        QString key;
        ListedDefinition definition;
    };
    std::vector<Sorted> found;
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
        std::string fileName = entries->path().filename().native();
        if (!HasDefinitionExtension(fileName)) continue;
        // A link that leads nowhere is listed: its load says what is wrong with it.
        std::error_code typeError;
        if (entries->is_directory(typeError)) continue;
        std::string name = fileName.substr(0, fileName.rfind('.'));
        if (name.empty()) continue;
        QString key = QString::fromUtf8(fileName.data(), qsizetype(fileName.size())).toLower();
        found.push_back({std::move(key), {std::move(name), std::move(fileName)}});
    }
    // The names the operator knows from the folder window: readdir's order is none. Names
    // that read alike are ordered by their bytes, so the order never depends on the folder.
    std::sort(found.begin(), found.end(), [](const Sorted& a, const Sorted& b) {
        if (const int order = a.key.compare(b.key); order != 0) return order < 0;
        return a.definition.FileName < b.definition.FileName;
    });
    std::vector<ListedDefinition> definitions;
    definitions.reserve(found.size());
    for (Sorted& entry : found) definitions.push_back(std::move(entry.definition));
    return definitions;
}

} // namespace definitions
