#pragma once
// How a table of resources/Tables is read: the file, and the one copy a running game keeps.
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace TableFile {

/// Reads `resourcePath`.tsv from the resources and hands it to `Table::Parse`; nothing, with the
/// reason in `error`, when it cannot be read or read right.
template <class Table>
std::optional<Table> Load(const std::string& resourcePath, std::string* error) {
    const std::string file = resourcePath + ".tsv";
    auto text = platform::Resources::LoadText(file);
    if (!text) {
        if (error != nullptr) *error = file + ": cannot be read";
        return std::nullopt;
    }
    return Table::Parse(*text, file, error);
}

/// The table as the running game read it (a service of its engine), loaded by `load(&error)` on
/// first use; a table that cannot be loaded is logged under `name` and stays empty.
template <class Table, class LoadFn>
const Table& Shared(const char* name, LoadFn load) {
    struct Loaded {
        std::optional<Table> table;
    };
    std::optional<Table>& table = platform::Game().Service<Loaded>().table;
    if (!table) {
        std::string error;
        table = load(&error);
        if (!table) {
            platform::Log(std::string(name) + ": " + error);
            table.emplace();
        }
    }
    return *table;
}

}  // namespace TableFile
