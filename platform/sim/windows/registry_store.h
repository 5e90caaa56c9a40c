// The simulated registry of a simulation root: a key tree with typed values, kept in the text
// file "registry.reg" of the root in a REGEDIT4-like form that a person can read and edit.
//
//   [HKEY_LOCAL_MACHINE\Software\Example]
//   "Text"="plain REG_SZ, data = text and its NUL"
//   "Padded"=str(50):"1"        REG_SZ of 50 bytes: the text, its NUL and zeros
//   "Number"=dword:0000002a
//   "Other"=hex(3):01,02,ff     any type as raw bytes
//
// Key and value names compare without regard to case, as on Windows, and keep their case.
//
// The store writes only what it reads back to the same tree, and both sides hold the same limits:
// names and quoted text carry no control characters (they would end or break a line), a key name
// is 1 to 255 characters, a value name at most 16383, and a value's data at most 1 MiB. A file
// that breaks any of them does not parse, and is read as a whole or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vext::sim {

constexpr size_t kMaxKeyNameLength = 255;      // one component of a key path
constexpr size_t kMaxValueNameLength = 16383;  // a value's name
constexpr uint32_t kMaxValueDataSize = 1u << 20;
// A registry file larger than this is taken as damaged and not read: the TV-out settings take a
// few kilobytes, and a file this size already costs seconds to parse at every access.
constexpr uint64_t kMaxRegistryFileSize = 16u << 20;

struct RegValue {
    std::string name;  // empty: the key's default value, written as @
    uint32_t type = 0;
    // The data, kept as its bytes up to the last one that is not zero and a count of the zeros
    // after them, so that a padded string costs its text, not its length.
    std::vector<uint8_t> data;
    uint32_t zeros = 0;

    uint32_t size() const { return static_cast<uint32_t>(data.size()) + zeros; }
    void setData(const void* bytes, size_t count);
    // Copies size() bytes to out.
    void copyData(void* out) const;
    bool operator==(const RegValue& other) const;
    bool operator!=(const RegValue& other) const { return !(*this == other); }
};

struct RegKeyNode {
    std::string path;  // full path with its root, e.g. "HKEY_LOCAL_MACHINE\Software"
    std::vector<RegValue> values;

    RegValue* findValue(const std::string& name);
    const RegValue* findValue(const std::string& name) const;
    void setValue(RegValue value);
    bool deleteValue(const std::string& name);
    bool operator==(const RegKeyNode& other) const;
};

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

bool equalsIgnoreCase(const std::string& a, const std::string& b);

// Whether the store takes a key path (normalised or not) or a value name; false with the reason
// in *error otherwise.
bool checkKeyPath(const std::string& path, std::string* error);
bool checkValueName(const std::string& name, std::string* error);

class RegistryTree {
  public:
    // Normalises a path: separators are backslashes, empty components are dropped.
    static std::string normalise(const std::string& path);

    RegKeyNode* find(const std::string& path);
    const RegKeyNode* find(const std::string& path) const;
    // Finds the key or creates it with every missing parent.
    RegKeyNode& create(const std::string& path);
    // Deletes a key and everything below it; false when it did not exist.
    bool deleteKey(const std::string& path);

    const std::map<std::string, RegKeyNode, CaseInsensitiveLess>& keys() const { return keys_; }

    // The text form of the whole tree, or of one key and the keys below it.
    std::string format(const std::string& under = "") const;
    // True when path is the key named by under or lies below it.
    static bool isAtOrBelow(const std::string& path, const std::string& under);
    // Parses the text form into this tree, all or nothing: on a malformed line the tree is left
    // empty, and the line and what is wrong with it are named in *error.
    bool parse(const std::string& text, std::string* error);
    // Whether every key, name and value is one that the text form can carry.
    bool check(std::string* error) const;

    bool operator==(const RegistryTree& other) const;
    bool operator!=(const RegistryTree& other) const { return !(*this == other); }

  private:
    std::map<std::string, RegKeyNode, CaseInsensitiveLess> keys_;
};

// Formats one value's data as it stands after '=' in the text form.
std::string formatValueData(const RegValue& value);

// The registry file of the current simulation root.
//
// Every access sees the file as it is now, so that several processes share one tree: it is read
// again unless its name still leads to the file read last, unwritten since. A write replaces
// the file in one rename, so a reader sees the old file or the new one, whole, and needs no lock:
// reading works on a root that cannot be written. Writers take "registry.lock" in turn; a writer
// waits at most kLockWaitSeconds for it and then fails, naming the holder's process id, so that a
// stopped process never stops the others. A write that changes nothing leaves the file alone.
//
// The file reaches the disk lazily, as Windows flushes its registry: the rename makes every write
// visible to every process at once and safe from any process's crash, and the file is flushed to
// the disk when a process that wrote it ends, and by that process's next write once its oldest
// unflushed write is kFlushSeconds old.
class SimRegistry {
  public:
    static constexpr int kLockWaitSeconds = 2;
    static constexpr int kFlushSeconds = 5;

    static std::string filePath();

    // Reads the tree; false, with the reason in *error, when the file cannot be read or does not
    // parse. A missing file is an empty registry.
    static bool load(RegistryTree* tree, std::string* error);

    // Runs f on a snapshot of the tree. A file that cannot be read is seen as an empty tree, and
    // the failure is recorded.
    template <typename F>
    static auto read(F f) {
        const std::shared_ptr<const RegistryTree> tree = snapshot();
        return f(*tree);
    }

    // Runs f on the tree under the lock; when f returns true the tree is written back. True when
    // the write was made or was not needed; false when f refused, or the lock, the file or the
    // write failed (recorded).
    static bool update(const std::function<bool(RegistryTree&)>& f);

    // Whether this process could write the registry at all, as a key opened with full access
    // promises: the writers' lock can be opened and the root's directory takes the new file. A
    // lock held by another process does not count: that is a wait, not a right. False with the
    // reason in *why.
    static bool writable(std::string* why);

    // Records a failure of the store: the first one since the last takeFailure is kept, and each
    // failure goes to the debugger output, once per process.
    static void noteFailure(const std::string& what);
    // The first failure since the last call, or an empty string; clears it.
    static std::string takeFailure();

    // Flushes the file to the disk now, if this process wrote it since its last flush.
    static void flush();

  private:
    static std::shared_ptr<const RegistryTree> snapshot();
};

}  // namespace vext::sim
