// Setup's way to its keys on Windows: one key under the other, with the calls that open a key
// or create it (RegCreateKeyA) and that only open it (RegOpenKeyA). Apart from registry.cpp, so
// that only setup imports them.
#include "platform/win32/registry_key.h"

namespace vext::platform {

RegKey RegKey::root(RegRoot root) {
    auto impl = std::make_unique<Impl>();
    impl->key = rootKey(root);
    impl->predefined = true;
    return RegKey(std::move(impl));
}

RegKey RegKey::createSubkey(const char* path) const {
    HKEY key = nullptr;
    if (!impl_ || path == nullptr || RegCreateKeyA(impl_->key, path, &key) != ERROR_SUCCESS) {
        return RegKey();
    }
    auto impl = std::make_unique<Impl>();
    impl->key = key;
    return RegKey(std::move(impl));
}

RegKey RegKey::openSubkey(const char* path) const {
    HKEY key = nullptr;
    if (!impl_ || path == nullptr || RegOpenKeyA(impl_->key, path, &key) != ERROR_SUCCESS) {
        return RegKey();
    }
    auto impl = std::make_unique<Impl>();
    impl->key = key;
    return RegKey(std::move(impl));
}

}  // namespace vext::platform
