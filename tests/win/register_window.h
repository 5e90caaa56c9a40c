// A memory window that stands where a host would have mapped a board's registers. The driver
// keeps the window's address in 32 bits, as the host gives it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace wintest {

class RegisterWindow {
  public:
    // At `preferred`, below 4 GB. A 32-bit process may have that range reserved (wine's loader
    // under emulation does), and there any address the system gives fits 32 bits.
    explicit RegisterWindow(uint32_t preferred) {
        base_ = VirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(preferred)), kSize,
                             MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (base_ == nullptr && sizeof(void*) == 4) {
            base_ = VirtualAlloc(nullptr, kSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        }
    }
    ~RegisterWindow() {
        if (base_ != nullptr) {
            VirtualFree(base_, 0, MEM_RELEASE);
        }
    }
    RegisterWindow(const RegisterWindow&) = delete;
    RegisterWindow& operator=(const RegisterWindow&) = delete;

    bool mapped() const { return base_ != nullptr; }
    uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base_)); }
    volatile uint32_t& reg(uint32_t offset) {
        return *reinterpret_cast<volatile uint32_t*>(static_cast<char*>(base_) + offset);
    }

  private:
    static constexpr SIZE_T kSize = 0x10000;
    void* base_ = nullptr;
};

}  // namespace wintest
