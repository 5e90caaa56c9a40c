// vextsim reg: shows and edits the simulated registry of the simulation root.
#include <cstdio>
#include <vector>

#include "platform/sim/windows/registry_store.h"
#include "tools/vextsim.h"

namespace vext::tools {

namespace {

using sim::RegistryTree;
using sim::RegKeyNode;
using sim::RegValue;
using sim::SimRegistry;

// Accepts the short root names that Windows users type, and answers the long ones.
bool resolveKey(const std::string& text, std::string* full) {
    // The root is the text before the first backslash of the normalised path, and rest keeps that
    // backslash. So HKLM\Software becomes HKEY_LOCAL_MACHINE\Software, and a bare root gives an
    // empty rest. Any root other than these two is refused.
    std::string path = RegistryTree::normalise(text);
    std::string root = path.substr(0, path.find('\\'));
    std::string rest = path.size() > root.size() ? path.substr(root.size()) : "";
    if (sim::equalsIgnoreCase(root, "HKLM") || sim::equalsIgnoreCase(root, "HKEY_LOCAL_MACHINE")) {
        *full = "HKEY_LOCAL_MACHINE" + rest;
    } else if (sim::equalsIgnoreCase(root, "HKCR") ||
               sim::equalsIgnoreCase(root, "HKEY_CLASSES_ROOT")) {
        *full = "HKEY_CLASSES_ROOT" + rest;
    } else {
        return false;
    }
    return true;
}

// Loads the store fresh on each call. With no key it prints the whole tree. With a key it checks
// that the key exists first, so an absent key is an error with exit 1 rather than empty output.
int show(const Args& args) {
    std::string prefix;
    if (args.size() > 1) {
        return usageError("reg show takes at most one key");
    }
    if (!args.empty() && !resolveKey(args[0], &prefix)) {
        return usageError("unknown root in '" + args[0] + "'");
    }
    RegistryTree tree;
    std::string error;
    if (!SimRegistry::load(&tree, &error)) {
        std::fprintf(stderr, "vextsim: %s\n", error.c_str());
        return 1;
    }
    if (prefix.empty()) {
        std::fputs(tree.format().c_str(), stdout);
        return 0;
    }
    if (tree.find(prefix) == nullptr) {
        std::fprintf(stderr, "vextsim: no key %s\n", prefix.c_str());
        return 1;
    }
    std::fputs(tree.format(prefix).c_str(), stdout);
    return 0;
}

// Says why the store failed, and gives the exit code for it.
int storeFailed(const char* what) {
    // When the store gives no reason, the registry file's path is printed in its place.
    std::string why = SimRegistry::takeFailure();
    std::fprintf(stderr, "vextsim: %s: %s\n", what,
                 why.empty() ? SimRegistry::filePath().c_str() : why.c_str());
    return 1;
}

int set(const Args& args) {
    if (args.size() < 3) {
        return usageError("reg set needs KEY NAME and a value");
    }
    std::string key;
    if (!resolveKey(args[0], &key)) {
        return usageError("unknown root in '" + args[0] + "'");
    }
    RegValue value;
    // "@" stands for the key's default value, which is stored with an empty name.
    value.name = args[1] == "@" ? "" : args[1];
    std::string error;
    if (!sim::checkKeyPath(key, &error) || !sim::checkValueName(value.name, &error)) {
        return usageError(error);
    }
    std::vector<uint8_t> data;
    unsigned long number = 0;
    // A DWORD is stored as type 4 in four bytes, lowest byte first, so 0x12345678 is stored as 78
    // 56 34 12.
    if (args[2] == "--dword") {
        if (args.size() != 4 || !parseNumber(args[3], 0xFFFFFFFFul, &number)) {
            return usageError("--dword needs one number from 0 to 0xffffffff");
        }
        value.type = 4;
        for (int i = 0; i < 4; ++i) {
            data.push_back(static_cast<uint8_t>(number >> (8 * i)));
        }
    } else if (args[2] == "--padded") {
        // --padded stores a REG_SZ (type 1) of exactly the given byte count: the text, then zeros.
        // The count must leave room for at least one NUL, so "12" needs at least 3, and
        // kMaxValueDataSize caps it.
        if (args.size() != 5 || !parseNumber(args[3], sim::kMaxValueDataSize, &number) ||
            number < args[4].size() + 1) {
            return usageError("--padded needs a byte count that holds TEXT and its NUL, then TEXT");
        }
        value.type = 1;
        data.assign(args[4].begin(), args[4].end());
        data.resize(number, 0);
    } else {
        if (args.size() != 3) {
            return usageError("reg set KEY NAME TEXT takes one TEXT");
        }
        // Plain text is stored as type 1 with exactly one NUL after it.
        value.type = 1;
        data.assign(args[2].begin(), args[2].end());
        data.push_back(0);
    }
    value.setData(data.data(), data.size());
    // The lambda returns true each time it runs, so a false ok comes from the store itself, and
    // storeFailed reports its reason.
    bool ok = SimRegistry::update([&](RegistryTree& tree) {
        tree.create(key).setValue(value);
        return true;
    });
    return ok ? 0 : storeFailed("not written");
}

int remove(const Args& args) {
    if (args.empty() || args.size() > 2) {
        return usageError("reg delete takes KEY and an optional NAME");
    }
    std::string key;
    if (!resolveKey(args[0], &key)) {
        return usageError("unknown root in '" + args[0] + "'");
    }
    bool found = false;
    // With one argument the whole key is deleted; with a name, only that value. If the key does
    // not exist, nothing is deleted and found stays false.
    bool ok = SimRegistry::update([&](RegistryTree& tree) {
        if (args.size() == 1) {
            found = tree.deleteKey(key);
        } else if (RegKeyNode* node = tree.find(key)) {
            found = node->deleteValue(args[1] == "@" ? "" : args[1]);
        }
        return found;
    });
    // ok false with found true means something was deleted but the store failed. found false is
    // reported separately below, with the store's reason if it left one, otherwise "nothing to
    // delete".
    if (!ok && found) {
        return storeFailed("not deleted");
    }
    if (!found) {
        std::string why = SimRegistry::takeFailure();
        std::fprintf(stderr, "vextsim: %s\n", why.empty() ? "nothing to delete" : why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Splits off the subcommand word; each handler gets only the words after it.
int runRegistryCommand(const Args& args) {
    if (args.empty()) {
        return usageError("reg needs show, set or delete");
    }
    Args rest(args.begin() + 1, args.end());
    if (args[0] == "show") {
        return show(rest);
    }
    if (args[0] == "set") {
        return set(rest);
    }
    if (args[0] == "delete") {
        return remove(rest);
    }
    return usageError("unknown reg command '" + args[0] + "'");
}

}  // namespace vext::tools
