// The registry on Windows: the real API, one HKEY per RegKey.
#include "platform/registry.h"

#include "platform/win32/registry_key.h"

namespace vext::platform {

// Defined here, where Impl is complete, since unique_ptr<Impl> needs the full type to destroy it.
// A default-built or moved-from RegKey has a null impl_, which every method treats as failure.
RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;
RegKey::RegKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Opens for reading only. A null path or a failed open gives an empty RegKey, not an error code.
RegKey RegKey::open(RegRoot root, const char* path) {
    HKEY key = nullptr;
    if (path == nullptr || RegOpenKeyExA(rootKey(root), path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return RegKey();
    }
    auto impl = std::make_unique<Impl>();
    impl->key = key;
    return RegKey(std::move(impl));
}

RegKey RegKey::openAllAccess(RegRoot root, const char* path) {
    HKEY key = nullptr;
    if (path == nullptr ||
        RegOpenKeyExA(rootKey(root), path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return RegKey();
    }
    auto impl = std::make_unique<Impl>();
    impl->key = key;
    return RegKey(std::move(impl));
}

// Opens the key if it exists or creates it otherwise, with read and write access, and the key
// persists across restarts.
RegKey RegKey::create(RegRoot root, const char* path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (path == nullptr ||
        RegCreateKeyExA(rootKey(root), path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &key, &disposition) != ERROR_SUCCESS) {
        return RegKey();
    }
    auto impl = std::make_unique<Impl>();
    impl->key = key;
    return RegKey(std::move(impl));
}

// On entry *size is the buffer's capacity in bytes and on success the count written. A value too
// large for the buffer fails, leaving *size and *type unchanged.
bool RegKey::query(const char* name, void* buf, uint32_t* size, uint32_t* type) const {
    if (!impl_ || buf == nullptr || size == nullptr) {
        return false;
    }
    DWORD length = *size;
    DWORD valueType = 0;
    if (RegQueryValueExA(impl_->key, name, nullptr, &valueType, static_cast<BYTE*>(buf), &length) !=
        ERROR_SUCCESS) {
        return false;
    }
    *size = length;
    if (type != nullptr) {
        *type = valueType;
    }
    return true;
}

// byteCount is passed unchanged; for REG_SZ the registry expects it to include the terminating
// null.
bool RegKey::setString(const char* name, const void* data, uint32_t byteCount) {
    return impl_ && RegSetValueExA(impl_->key, name, 0, REG_SZ, static_cast<const BYTE*>(data),
                                   byteCount) == ERROR_SUCCESS;
}

bool RegKey::setDword(const char* name, uint32_t value) {
    DWORD v = value;
    return impl_ && RegSetValueExA(impl_->key, name, 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
}

// The registry functions' error codes do not tell a reason that a user could act on beyond the
// question of the right to write, which the callers ask themselves.
std::string takeRegistryFailure() {
    // Always empty: no failure text is kept.
    return std::string();
}

}  // namespace vext::platform
