#pragma once
// Registry keys read whole, for tests that compare what a run left with what was there:
// every value with its type and bytes, every subkey, in the 64-bit view.
#include <windows.h>

#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kolvane::testing_support {

// A key with everything below it: values by name as (type, bytes), subkeys by name.
struct RegistryTree {
    using Value = std::pair<DWORD, std::string>;  // type and bytes
    std::map<std::string, Value> values;
    std::map<std::string, RegistryTree> keys;
    bool operator==(const RegistryTree&) const = default;
};

// A key holding only these string values (REG_SZ, with their closing NUL, as ReadTree
// gives them), by name.
inline RegistryTree Strings(const std::map<std::string, std::string>& values) {
    RegistryTree tree;
    for (const auto& [name, text] : values) tree.values[name] = {REG_SZ, text + '\0'};
    return tree;
}

// Failures show the tree as text: one line per value, subkeys indented.
inline void PrintTo(const RegistryTree& tree, std::ostream* out, const std::string& indent = "\n") {
    for (const auto& [name, value] : tree.values) {
        *out << indent << (name.empty() ? "@" : name) << " (" << value.first << ") = ";
        DWORD number = 0;
        if (value.first == REG_DWORD && value.second.size() == sizeof number) {
            std::memcpy(&number, value.second.data(), sizeof number);
            *out << number;
        } else {
            *out << '"' << value.second.c_str() << '"';
        }
    }
    for (const auto& [name, subtree] : tree.keys) {
        *out << indent << name << "\\";
        PrintTo(subtree, out, indent + "  ");
    }
}

inline std::optional<RegistryTree> ReadTree(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD keyCount = 0, longestKey = 0, valueCount = 0, longestValue = 0, largestData = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &keyCount, &longestKey, nullptr, &valueCount,
                     &longestValue, &largestData, nullptr, nullptr);
    RegistryTree tree;
    for (DWORD index = 0; index < valueCount; ++index) {
        std::string name(longestValue + 1, '\0');
        std::string data(largestData, '\0');
        DWORD nameSize = longestValue + 1, dataSize = largestData, type = 0;
        RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type,
                      reinterpret_cast<BYTE*>(data.data()), &dataSize);
        tree.values[name.substr(0, nameSize)] = {type, data.substr(0, dataSize)};
    }
    for (DWORD index = 0; index < keyCount; ++index) {
        std::string name(longestKey + 1, '\0');
        DWORD nameSize = longestKey + 1;
        RegEnumKeyExA(key, index, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
        name.resize(nameSize);
        tree.keys[name] = ReadTree(root, path.empty() ? name : path + "\\" + name).value_or(RegistryTree{});
    }
    RegCloseKey(key);
    return tree;
}

inline void WriteTree(HKEY root, const std::string& path, const RegistryTree& tree) {
    HKEY key = nullptr;
    RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key,
                    nullptr);
    for (const auto& [name, value] : tree.values)
        RegSetValueExA(key, name.c_str(), 0, value.first,
                       reinterpret_cast<const BYTE*>(value.second.data()),
                       static_cast<DWORD>(value.second.size()));
    RegCloseKey(key);
    for (const auto& [name, subtree] : tree.keys) WriteTree(root, path + "\\" + name, subtree);
}

// Puts a key back as a snapshot found it: gone when it was not there.
inline void RestoreTree(HKEY root, const std::string& path, const std::optional<RegistryTree>& tree) {
    RegDeleteTreeA(root, path.c_str());
    if (tree) WriteTree(root, path, *tree);
}

// The paths below `path` at which two trees differ: a value or a key that only one of them
// has, or a value of another type or bytes. For failure messages over large keys.
inline std::vector<std::string> Differences(const RegistryTree& a, const RegistryTree& b,
                                            const std::string& path = "") {
    std::vector<std::string> differences;
    std::set<std::string> names;
    for (const auto* tree : {&a, &b})
        for (const auto& value : tree->values) names.insert(value.first);
    for (const std::string& name : names) {
        const auto inA = a.values.find(name), inB = b.values.find(name);
        if (inA == a.values.end() || inB == b.values.end() || inA->second != inB->second)
            differences.push_back(path + "@" + name);
    }
    std::set<std::string> keys;
    for (const auto* tree : {&a, &b})
        for (const auto& key : tree->keys) keys.insert(key.first);
    for (const std::string& name : keys) {
        const auto inA = a.keys.find(name), inB = b.keys.find(name);
        if (inA == a.keys.end() || inB == b.keys.end()) {
            differences.push_back(path + name + "\\");
        } else {
            const std::vector<std::string> below =
                Differences(inA->second, inB->second, path + name + "\\");
            differences.insert(differences.end(), below.begin(), below.end());
        }
    }
    return differences;
}

}  // namespace kolvane::testing_support
