// RegKey on the simulation: a key is its full path; every call works on the root's registry file.
#include "platform/registry.h"

#include "platform/sim/windows/registry_store.h"

namespace vext::platform {

using sim::RegistryTree;
using sim::RegKeyNode;
using sim::RegValue;
using sim::SimRegistry;

// Impl holds only the normalised full path, root name included. A RegKey whose impl_ is null is
// the empty key that every failed call returns, and each method below checks impl_ before using
// it.
struct RegKey::Impl {
    std::string path;
};

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;
RegKey::RegKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Any root other than LocalMachine maps to HKEY_CLASSES_ROOT. normalise splits on both '\' and '/'
// and drops empty parts, so "Software//Vext/" under LocalMachine becomes
// "HKEY_LOCAL_MACHINE\Software\Vext".
static std::string fullPath(RegRoot root, const char* path) {
    std::string prefix =
        root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CLASSES_ROOT\\";
    return RegistryTree::normalise(prefix + path);
}

RegKey RegKey::open(RegRoot root, const char* path) {
    if (path == nullptr) {
        return RegKey();
    }
    std::string full = fullPath(root, path);
    // This only checks that the key exists in what was read now. The key can be deleted later, and
    // setValue catches that under the writers' lock.
    bool exists =
        SimRegistry::read([&](const RegistryTree& tree) { return tree.find(full) != nullptr; });
    if (!exists) {
        return RegKey();
    }
    return RegKey(std::make_unique<Impl>(Impl{full}));
}

// The simulated registry has no access control per key; full access fails where any write would
// (a root that cannot be written), as it fails on Windows for a user without write access.
RegKey RegKey::openAllAccess(RegRoot root, const char* path) {
    RegKey key = open(root, path);
    std::string why;
    // Writability is tested only for a key that opened. A missing key returns empty without noting
    // a failure.
    if (key && !SimRegistry::writable(&why)) {
        SimRegistry::noteFailure("key not opened with full access: " + why);
        return RegKey();
    }
    return key;
}

static std::unique_ptr<RegKey::Impl> openFull(const std::string& full);
static std::unique_ptr<RegKey::Impl> createFull(const std::string& full);

RegKey RegKey::create(RegRoot root, const char* path) {
    if (path == nullptr) {
        return RegKey();
    }
    return RegKey(createFull(fullPath(root, path)));
}

// The root is returned without looking in the tree. createSubkey on it still works, because
// tree.create makes every missing ancestor of the new path.
RegKey RegKey::root(RegRoot root) {
    std::string full = root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CLASSES_ROOT";
    return RegKey(std::make_unique<Impl>(Impl{full}));
}

RegKey RegKey::createSubkey(const char* path) const {
    if (!impl_ || path == nullptr) {
        return RegKey();
    }
    // The path is joined to this key's path and normalised again, so a leading or trailing
    // separator in path adds no empty part.
    return RegKey(createFull(RegistryTree::normalise(impl_->path + "\\" + path)));
}

RegKey RegKey::openSubkey(const char* path) const {
    if (!impl_ || path == nullptr) {
        return RegKey();
    }
    return RegKey(openFull(RegistryTree::normalise(impl_->path + "\\" + path)));
}

// The key of a full path, or none.
static std::unique_ptr<RegKey::Impl> openFull(const std::string& full) {
    bool exists =
        SimRegistry::read([&](const RegistryTree& tree) { return tree.find(full) != nullptr; });
    if (!exists) {
        return nullptr;
    }
    return std::make_unique<RegKey::Impl>(RegKey::Impl{full});
}

// The path is checked before anything is read, so a bad name never reaches the file. A null result
// becomes an empty RegKey.
static std::unique_ptr<RegKey::Impl> createFull(const std::string& full) {
    std::string error;
    if (!sim::checkKeyPath(full, &error)) {
        SimRegistry::noteFailure("key not created: " + error);
        return nullptr;
    }
    // A key that exists needs no write, nor the writers' lock.
    bool exists =
        SimRegistry::read([&](const RegistryTree& tree) { return tree.find(full) != nullptr; });
    // If another process creates the key between the read and the lock, tree.create returns the
    // node that is already there. update then writes nothing, because the formatted text matches
    // the file.
    if (!exists && !SimRegistry::update([&](RegistryTree& tree) {
            tree.create(full);
            return true;
        })) {
        return nullptr;
    }
    return std::make_unique<RegKey::Impl>(RegKey::Impl{full});
}

// *size is the buffer's capacity on entry and the bytes written on success. A value that does not
// fit fails and leaves *size unchanged. A null name means the default value "".
bool RegKey::query(const char* name, void* buf, uint32_t* size, uint32_t* type) const {
    if (!impl_ || buf == nullptr || size == nullptr) {
        return false;
    }
    std::string valueName = name != nullptr ? name : "";
    return SimRegistry::read([&](const RegistryTree& tree) {
        const RegKeyNode* node = tree.find(impl_->path);
        const RegValue* value = node != nullptr ? node->findValue(valueName) : nullptr;
        if (value == nullptr || value->size() > *size) {
            return false;
        }
        // copyData writes the stored bytes and then the trailing zeros, which together fill
        // value->size() bytes.
        value->copyData(buf);
        *size = value->size();
        if (type != nullptr) {
            *type = value->type;
        }
        return true;
    });
}

static bool setValue(const std::string& path, const char* name, uint32_t type, const void* data,
                     uint32_t byteCount) {
    // data may be null only when byteCount is 0.
    if (data == nullptr && byteCount != 0) {
        return false;
    }
    RegValue value;
    value.name = name != nullptr ? name : "";
    value.type = type;
    std::string error;
    if (!sim::checkValueName(value.name, &error)) {
        SimRegistry::noteFailure("value not set: " + error);
        return false;
    }
    if (byteCount > sim::kMaxValueDataSize) {
        SimRegistry::noteFailure("value not set: data over 1 MiB in " + path);
        return false;
    }
    // setData moves trailing zero bytes into zeros. For example "ab\0", count 3, becomes data "ab"
    // with zeros 1. That is the same split a stored value has, so the comparison below compares
    // like with like.
    value.setData(data, byteCount);
    // A value that already holds these data needs no write, nor the writers' lock.
    bool same = SimRegistry::read([&](const RegistryTree& tree) {
        const RegKeyNode* node = tree.find(path);
        const RegValue* old = node != nullptr ? node->findValue(value.name) : nullptr;
        return old != nullptr && old->type == value.type && old->data == value.data &&
               old->zeros == value.zeros;
    });
    if (same) {
        return true;
    }
    // update reads the file again under the lock, so changes other writers made since the read
    // above are kept.
    return SimRegistry::update([&](RegistryTree& tree) {
        RegKeyNode* node = tree.find(path);
        if (node == nullptr) {
            // Deleted since it was opened, as a deleted key's handle fails on Windows.
            SimRegistry::noteFailure("value not set: key " + path + " was deleted");
            return false;
        }
        node->setValue(value);
        return true;
    });
}

bool RegKey::setString(const char* name, const void* data, uint32_t byteCount) {
    // byteCount is stored exactly as given. Any terminating NUL must be part of data.
    return impl_ && setValue(impl_->path, name, kRegSz, data, byteCount);
}

bool RegKey::setDword(const char* name, uint32_t value) {
    // The bytes are little-endian: 0x12345678 becomes 78 56 34 12, which formatValueData reads
    // back as "dword:12345678".
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return impl_ && setValue(impl_->path, name, kRegDword, bytes, 4);
}

std::string takeRegistryFailure() {
    // Only the first failure noted since the last take is returned, and it is cleared. Later
    // failures are only written to debugger output, once for each distinct text.
    return SimRegistry::takeFailure();
}

}  // namespace vext::platform
