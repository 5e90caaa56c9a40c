#include "platform/sim/windows/registry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/diagnostics.h"
#include "platform/sim/windows/root.h"

namespace vext::sim {

namespace {

constexpr uint32_t kSz = 1;
constexpr uint32_t kDword = 4;

// Names compare without regard to the case of ASCII letters.
int lowerChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

// A control character would end or break a line of the text form; the NUL is one.
bool isControl(char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

template <typename Bytes>
bool hasControl(const Bytes& bytes) {
    for (auto c : bytes) {
        if (isControl(static_cast<char>(c))) {
            return true;
        }
    }
    return false;
}

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A name as an error message shows it: control characters as '?', long names cut.
std::string shown(const std::string& name) {
    std::string out;
    for (char c : name.substr(0, 60)) {
        out += isControl(c) ? '?' : c;
    }
    return "\"" + out + (name.size() > 60 ? "...\"" : "\"");
}

void appendQuoted(std::string* out, const char* text, size_t length) {
    *out += '"';
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\\' || text[i] == '"') {
            *out += '\\';
        }
        *out += text[i];
    }
    *out += '"';
}

// Reads a quoted string starting at text[*pos] == '"'; *pos ends after the closing quote. A
// backslash takes the next character as it is.
bool readQuoted(std::string_view text, size_t* pos, std::string* out, const char** why) {
    *why = "bad quoted text";
    if (*pos >= text.size() || text[*pos] != '"') {
        return false;
    }
    out->clear();
    for (size_t i = *pos + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            c = text[++i];
        } else if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (isControl(c)) {
            *why = "control character in quoted text";
            return false;
        }
        *out += c;
    }
    *why = "unterminated quoted text";
    return false;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(lowerChar(c));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A whole number of 1 to maxDigits digits in the given base.
bool parseWhole(std::string_view text, int base, size_t maxDigits, uint32_t* value) {
    if (text.empty() || text.size() > maxDigits) {
        return false;
    }
    uint64_t n = 0;
    for (char c : text) {
        int d = hexDigit(c);
        if (d < 0 || d >= base) {
            return false;
        }
        n = n * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (n > 0xFFFFFFFFu) {
        return false;
    }
    *value = static_cast<uint32_t>(n);
    return true;
}

bool parseHexBytes(std::string_view text, std::vector<uint8_t>* out) {
    out->clear();
    int digits = 0;
    unsigned byte = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ',';
        if (c == ',') {
            if (digits == 0) {
                if (i == text.size()) {
                    break;
                }
                return false;
            }
            if (out->size() >= kMaxValueDataSize) {
                return false;
            }
            out->push_back(static_cast<uint8_t>(byte));
            digits = 0;
            byte = 0;
        } else if (int d = hexDigit(c); d >= 0) {
            if (++digits > 2) {
                return false;
            }
            byte = byte * 16 + static_cast<unsigned>(d);
        } else if (c != ' ' && c != '\t') {
            return false;
        }
    }
    return true;
}

// The text of a REG_SZ value, up to its NUL, with the data length.
bool parseValueData(std::string_view text, RegValue* value, const char** why) {
    *why = "bad value data";
    size_t pos = 0;
    std::string quoted;
    if (!text.empty() && text[0] == '"') {
        if (!readQuoted(text, &pos, &quoted, why) || pos != text.size()) {
            return false;
        }
        if (quoted.size() + 1 > kMaxValueDataSize) {
            *why = "value data over 1 MiB";
            return false;
        }
        value->type = kSz;
        value->data.assign(quoted.begin(), quoted.end());
        value->zeros = 1;
        return true;
    }
    if (text.substr(0, 4) == "str(") {
        size_t close = text.find("):", 4);
        uint32_t length = 0;
        if (close == std::string_view::npos ||
            !parseWhole(text.substr(4, close - 4), 10, 7, &length)) {
            return false;
        }
        pos = close + 2;
        if (!readQuoted(text, &pos, &quoted, why) || pos != text.size()) {
            return false;
        }
        if (length > kMaxValueDataSize) {
            *why = "value data over 1 MiB";
            return false;
        }
        if (length < quoted.size() + 1) {
            *why = "str(N) shorter than its text and NUL";
            return false;
        }
        value->type = kSz;
        value->data.assign(quoted.begin(), quoted.end());
        value->zeros = length - static_cast<uint32_t>(quoted.size());
        return true;
    }
    if (text.substr(0, 6) == "dword:") {
        uint32_t number = 0;
        if (!parseWhole(text.substr(6), 16, 8, &number)) {
            return false;
        }
        const uint8_t bytes[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                                  static_cast<uint8_t>(number >> 16),
                                  static_cast<uint8_t>(number >> 24)};
        value->type = kDword;
        value->setData(bytes, 4);
        return true;
    }
    std::string_view bytesText;
    if (text.substr(0, 4) == "hex:") {
        value->type = 3;
        bytesText = text.substr(4);
    } else if (text.substr(0, 4) == "hex(") {
        size_t close = text.find("):", 4);
        if (close == std::string_view::npos ||
            !parseWhole(text.substr(4, close - 4), 16, 8, &value->type)) {
            return false;
        }
        bytesText = text.substr(close + 2);
    } else {
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!parseHexBytes(bytesText, &bytes)) {
        return false;
    }
    value->setData(bytes.data(), bytes.size());
    return true;
}

// Runs f on each component of a normalised path.
template <typename F>
bool eachComponent(const std::string& path, F f) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (!f(path.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

void RegValue::setData(const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t end = count;
    while (end > 0 && p[end - 1] == 0) {
        --end;
    }
    data.assign(p, p + end);
    zeros = static_cast<uint32_t>(count - end);
}

void RegValue::copyData(void* out) const {
    auto* p = static_cast<uint8_t*>(out);
    if (!data.empty()) {
        std::memcpy(p, data.data(), data.size());
    }
    std::memset(p + data.size(), 0, zeros);
}

bool RegValue::operator==(const RegValue& other) const {
    return name == other.name && type == other.type && data == other.data && zeros == other.zeros;
}

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) {
            continue;  // the common case: key paths share long prefixes
        }
        int ca = lowerChar(a[i]);
        int cb = lowerChar(b[i]);
        if (ca != cb) {
            return ca < cb;
        }
    }
    return a.size() < b.size();
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerChar(a[i]) != lowerChar(b[i])) {
            return false;
        }
    }
    return true;
}

bool checkKeyPath(const std::string& path, std::string* error) {
    std::string full = RegistryTree::normalise(path);
    if (full.empty()) {
        *error = "empty key path";
        return false;
    }
    return eachComponent(full, [&](const std::string& name) {
        if (name.size() > kMaxKeyNameLength) {
            *error = "key name longer than 255 characters: " + shown(name);
            return false;
        }
        if (hasControl(name)) {
            *error = "control character in key name " + shown(name);
            return false;
        }
        return true;
    });
}

bool checkValueName(const std::string& name, std::string* error) {
    if (name.size() > kMaxValueNameLength) {
        *error = "value name longer than 16383 characters: " + shown(name);
        return false;
    }
    if (hasControl(name)) {
        *error = "control character in value name " + shown(name);
        return false;
    }
    return true;
}

RegValue* RegKeyNode::findValue(const std::string& name) {
    for (auto& v : values) {
        if (equalsIgnoreCase(v.name, name)) {
            return &v;
        }
    }
    return nullptr;
}

const RegValue* RegKeyNode::findValue(const std::string& name) const {
    return const_cast<RegKeyNode*>(this)->findValue(name);
}

void RegKeyNode::setValue(RegValue value) {
    if (RegValue* existing = findValue(value.name)) {
        existing->type = value.type;
        existing->data = std::move(value.data);
        existing->zeros = value.zeros;
    } else {
        values.push_back(std::move(value));
    }
}

bool RegKeyNode::deleteValue(const std::string& name) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (equalsIgnoreCase(it->name, name)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

bool RegKeyNode::operator==(const RegKeyNode& other) const {
    return path == other.path && values == other.values;
}

std::string RegistryTree::normalise(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (i > start) {
                if (!out.empty()) {
                    out += '\\';
                }
                out.append(path, start, i - start);
            }
            start = i + 1;
        }
    }
    return out;
}

RegKeyNode* RegistryTree::find(const std::string& path) {
    auto it = keys_.find(normalise(path));
    return it == keys_.end() ? nullptr : &it->second;
}

const RegKeyNode* RegistryTree::find(const std::string& path) const {
    return const_cast<RegistryTree*>(this)->find(path);
}

RegKeyNode& RegistryTree::create(const std::string& path) {
    std::string full = normalise(path);
    // The nearest ancestor that exists, from the key itself upwards: parents come first in the
    // text form, so while a file is parsed that is the key's parent.
    size_t end = full.size();
    while (end != std::string::npos && keys_.find(full.substr(0, end)) == keys_.end()) {
        end = end == 0 ? std::string::npos : full.rfind('\\', end - 1);
    }
    if (end == full.size()) {
        return keys_.find(full)->second;
    }
    RegKeyNode* node = nullptr;
    do {
        end = end == std::string::npos ? full.find('\\') : full.find('\\', end + 1);
        std::string prefix = full.substr(0, end);
        node = &keys_.emplace(prefix, RegKeyNode{prefix, {}}).first->second;
    } while (end != std::string::npos);
    return *node;
}

bool RegistryTree::deleteKey(const std::string& path) {
    std::string full = normalise(path);
    if (keys_.find(full) == keys_.end()) {
        return false;
    }
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (isAtOrBelow(it->first, full)) {
            it = keys_.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

std::string formatValueData(const RegValue& value) {
    const auto& d = value.data;
    if (value.type == kDword && value.size() == 4) {
        uint8_t b[4];
        value.copyData(b);
        char buf[16];
        uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        return buf;
    }
    // Text without control characters (so without a NUL) followed by its NUL and any zeros.
    if (value.type == kSz && value.zeros > 0 && !hasControl(d)) {
        std::string out;
        if (value.zeros > 1) {
            out = "str(" + std::to_string(value.size()) + "):";
        }
        appendQuoted(&out, reinterpret_cast<const char*>(d.data()), d.size());
        return out;
    }
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", value.type);
    static const char kDigits[] = "0123456789abcdef";
    std::string out = type;
    out.reserve(out.size() + 3 * value.size());
    for (uint32_t i = 0; i < value.size(); ++i) {
        uint8_t byte = i < d.size() ? d[i] : 0;
        if (i > 0) {
            out += ',';
        }
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

bool RegistryTree::isAtOrBelow(const std::string& path, const std::string& under) {
    std::string base = normalise(under);
    if (base.empty()) {
        return true;
    }
    if (path.size() < base.size() || !equalsIgnoreCase(path.substr(0, base.size()), base)) {
        return false;
    }
    return path.size() == base.size() || path[base.size()] == '\\';
}

std::string RegistryTree::format(const std::string& under) const {
    std::string out = "REGEDIT4\n";
    for (const auto& [name, node] : keys_) {
        if (!under.empty() && !isAtOrBelow(name, under)) {
            continue;
        }
        out += "\n[" + node.path + "]\n";
        for (const auto& value : node.values) {
            if (value.name.empty()) {
                out += '@';
            } else {
                appendQuoted(&out, value.name.data(), value.name.size());
            }
            out += '=';
            out += formatValueData(value);
            out += '\n';
        }
    }
    return out;
}

bool RegistryTree::parse(const std::string& text, std::string* error) {
    keys_.clear();
    RegistryTree tree;
    RegKeyNode* current = nullptr;
    int number = 0;
    std::string_view all(text);
    std::string_view line;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            std::string shownLine(line.substr(0, 80));
            for (char& c : shownLine) {
                c = isControl(c) ? '?' : c;
            }
            *error = "line " + std::to_string(number) + ": " + why + ": " + shownLine +
                     (line.size() > 80 ? "..." : "");
        }
        return false;
    };
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        line = all.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == ';' || line == "REGEDIT4") {
            continue;
        }
        line.remove_prefix(first);
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 2) {
                return fail("bad key line");
            }
            std::string path(line.substr(1, line.size() - 2));
            std::string why;
            if (!checkKeyPath(path, &why)) {
                return fail(why);
            }
            current = &tree.create(path);
            continue;
        }
        if (current == nullptr) {
            return fail("value outside a key");
        }
        RegValue value;
        size_t pos = 0;
        const char* why = nullptr;
        if (line[0] == '@') {
            pos = 1;
        } else if (!readQuoted(line, &pos, &value.name, &why)) {
            return fail(std::string("bad value name: ") + why);
        } else if (std::string nameError; !checkValueName(value.name, &nameError)) {
            return fail(nameError);
        }
        if (pos >= line.size() || line[pos] != '=') {
            return fail("missing '='");
        }
        if (!parseValueData(line.substr(pos + 1), &value, &why)) {
            return fail(why);
        }
        current->setValue(std::move(value));
    }
    keys_ = std::move(tree.keys_);
    return true;
}

bool RegistryTree::check(std::string* error) const {
    for (const auto& [name, node] : keys_) {
        if (!checkKeyPath(name, error)) {
            return false;
        }
        if (name != node.path || normalise(name) != name) {
            *error = "key " + shown(name) + " filed under another path";
            return false;
        }
        size_t parent = name.rfind('\\');
        if (parent != std::string::npos && find(name.substr(0, parent)) == nullptr) {
            *error = "key " + shown(name) + " without its parent";
            return false;
        }
        for (size_t i = 0; i < node.values.size(); ++i) {
            const RegValue& value = node.values[i];
            if (!checkValueName(value.name, error)) {
                return false;
            }
            if (value.size() > kMaxValueDataSize || value.size() < value.data.size()) {
                *error = "value " + shown(value.name) + " over 1 MiB";
                return false;
            }
            if (!value.data.empty() && value.data.back() == 0) {
                *error = "value " + shown(value.name) + " with its zeros in its bytes";
                return false;
            }
            for (size_t j = 0; j < i; ++j) {
                if (equalsIgnoreCase(node.values[j].name, value.name)) {
                    *error = "value " + shown(value.name) + " twice in one key";
                    return false;
                }
            }
        }
    }
    return true;
}

bool RegistryTree::operator==(const RegistryTree& other) const {
    if (keys_.size() != other.keys_.size()) {
        return false;
    }
    for (auto a = keys_.begin(), b = other.keys_.begin(); a != keys_.end(); ++a, ++b) {
        if (a->first != b->first || !(a->second == b->second)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The file of the simulation root.

namespace {

using Clock = std::chrono::steady_clock;

// What this process knows about the store: its failures, and what it has written but not yet
// flushed to the disk, whose writing out it starts when it ends.
struct StoreState {
    std::string failure;
    std::set<std::string> reported;
    std::string unflushedPath;  // the file written since the last flush, empty when none
    Clock::time_point unflushedSince;

    // A process that ends does not wait for the disk, which others may keep busy for many
    // milliseconds: it starts writing the file out, and the file system's next commit puts it
    // and its name on the disk, as Windows writes its registry out lazily. Either the old file
    // or the new one, whole, is there after a crash of the machine.
    ~StoreState() {
        if (unflushedPath.empty()) {
            return;
        }
        const int fd = ::open(unflushedPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            close(fd);
        }
    }

    void flushUnflushed() {
        if (unflushedPath.empty()) {
            return;
        }
        // The file as it stands, whoever wrote it last, and the directory entry that the
        // rename changed. (Opened without waiting: a FIFO put in its place is not waited on.)
        int fd = ::open(unflushedPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
        std::string dir = unflushedPath.substr(0, unflushedPath.rfind('/') + 1);
        fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
        unflushedPath.clear();
    }

    void wrote(const std::string& path) {
        Clock::time_point now = Clock::now();
        if (!unflushedPath.empty() && unflushedPath != path) {
            flushUnflushed();
        }
        if (unflushedPath.empty()) {
            unflushedPath = path;
            unflushedSince = now;
        } else if (now - unflushedSince >= std::chrono::seconds(SimRegistry::kFlushSeconds)) {
            flushUnflushed();
        }
    }
};

StoreState& state() {
    static StoreState s;
    return s;
}

// "registry.lock", taken by writers in turn, with a bounded wait. The kernel drops it when its
// holder dies.
class WriterLock {
  public:
    WriterLock() = default;
    ~WriterLock() {
        if (fd_ >= 0) {
            close(fd_);  // drops the lock
        }
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    bool acquire(std::string* error) {
        std::string path = simPath("registry.lock");
        // Never through a link, nor a FIFO: nothing but the lock file in the root is opened.
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
        if (fd_ < 0) {
            *error = errnoText("cannot open " + path);
            if (errno != EACCES || (fd_ = ::open(path.c_str(), O_RDONLY | kFlags)) < 0) {
                return false;  // a lock needs no write access, but the file must be there
            }
        }
        // After one wait has run out the process does not wait again, until it has the lock:
        // a stopped holder costs a command one bound, not one per value it stores.
        long holder = 0;
        switch (
            lockWithinBound(fd_, "registry.lock", SimRegistry::kLockWaitSeconds * 1000L, &holder)) {
            case BoundedLock::Taken:
                return true;
            case BoundedLock::Held:
                *error = path + " held by " + holderText(holder) + " for over " +
                         std::to_string(SimRegistry::kLockWaitSeconds) + " s";
                return false;
            case BoundedLock::HeldStill:
                *error = path + " held by " + holderText(holder) + " (waited for once already)";
                return false;
            case BoundedLock::Failed:
                *error = errnoText("cannot lock " + path);
                return false;
        }
        return false;
    }

  private:
    int fd_ = -1;
};

// The file as this process read it last, kept open. While the name still leads to that very file
// (held open, its number can go to no other) with the size and times it had, nobody has written
// it since: one look at the name stands for opening and reading it. A write in place carries the
// file system clock's time, so the text of a file changed within two of its ticks of the read is
// not kept: a later write could carry the same time.
struct ReadCache {
    std::mutex mutex;
    std::string path;
    int fd = -1;
    struct stat st {};
    std::string text;
};

ReadCache& readCache() {
    static ReadCache* cache = new ReadCache;  // never destroyed: read until the process ends
    return *cache;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the file's last change lies two ticks of the file system's clock before now.
bool settled(const struct stat& st) {
    timespec now{};
    timespec tick{};
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 ||
        clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) {
        return false;
    }
    const auto ns = [](const timespec& t) {
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + static_cast<int64_t>(t.tv_nsec);
    };
    const int64_t changed = std::max(ns(st.st_mtim), ns(st.st_ctim));
    return changed + 2 * ns(tick) < ns(now);
}

// The text kept from the last read, when the file at path is still that file, unwritten.
bool readKept(const std::string& path, std::string* text) {
    ReadCache& cache = readCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (cache.fd < 0 || cache.path != path) {
        return false;
    }
    struct stat st {};
    if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        !sameFile(st, cache.st)) {
        return false;
    }
    *text = cache.text;
    return true;
}

// Keeps fd open with the text read from it, in place of the file kept before; closes fd when the
// file changed too recently to be known unwritten later.
void keep(const std::string& path, int fd, const struct stat& st, const std::string& text) {
    ReadCache& cache = readCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (cache.fd >= 0) {
        close(cache.fd);
        cache.fd = -1;
    }
    if (!settled(st)) {
        close(fd);
        return;
    }
    cache.path = path;
    cache.fd = fd;
    cache.st = st;
    cache.text = text;
}

// Reads the whole file; a missing file reads as empty with *exists false. Only a regular file is
// read, never waited on (a FIFO), and none over kMaxRegistryFileSize: such a file is damaged.
bool readFile(const std::string& path, std::string* text, bool* exists, std::string* error) {
    text->clear();
    *exists = false;
    if (readKept(path, text)) {
        *exists = true;
        return true;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;
        }
        *error = errnoText("cannot read " + path);
        return false;
    }
    *exists = true;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = path + ": not a regular file, so not read";
        close(fd);
        return false;
    }
    auto tooLarge = [&] {
        *error = path + ": over " + std::to_string(kMaxRegistryFileSize >> 20) +
                 " MiB, more than any registry holds: taken as damaged";
        close(fd);
        return false;
    };
    if (static_cast<uint64_t>(st.st_size) > kMaxRegistryFileSize) {
        return tooLarge();
    }
    text->reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = errnoText("cannot read " + path);
            close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        if (text->size() + static_cast<size_t>(n) > kMaxRegistryFileSize) {
            return tooLarge();  // grown while read
        }
        text->append(buf, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buf) {
            break;  // a regular file reads short only at its end: no read to be told so
        }
    }
    keep(path, fd, st, *text);
    return true;
}

// The text this process parsed last and its tree. A command reads the registry once per value it
// reads or stores, mostly from a file that nobody changed meanwhile: the same text is not parsed
// again. The file is still read whole each time; only the parse is spared.
struct ParsedText {
    std::mutex mutex;
    std::string text;
    std::shared_ptr<const RegistryTree> tree;
};

ParsedText& parsedText() {
    static ParsedText* parsed = new ParsedText;  // never destroyed: read until the process ends
    return *parsed;
}

// The tree of text, parsed now or as parsed before; null, with the reason in *error, when it does
// not parse.
std::shared_ptr<const RegistryTree> parseOnce(const std::string& text, std::string* error) {
    ParsedText& parsed = parsedText();
    {
        std::lock_guard<std::mutex> guard(parsed.mutex);
        if (parsed.tree != nullptr && parsed.text == text) {
            return parsed.tree;
        }
    }
    auto tree = std::make_shared<RegistryTree>();
    if (!tree->parse(text, error)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(parsed.mutex);
    parsed.text = text;
    parsed.tree = tree;
    return tree;
}

// Removes what writers of an earlier version, killed between writing and renaming, left behind
// ("registry.reg.tmp.PID"). Runs under the lock, when no writer is at work.
void sweepOldTemporaries(const std::string& path) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string prefix = path.substr(dir.size() + 1) + ".tmp.";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
                unlink((dir + "/" + entry->d_name).c_str());
            }
        }
        closedir(d);
    }
}

// Writes the file whole into "registry.reg.tmp" and renames it over the file, under the lock. A
// writer killed on the way leaves that one temporary file, which the next writer removes; the file
// itself is always the old one or the new one.
bool writeFile(const std::string& path, const std::string& text, std::string* error) {
    sweepOldTemporaries(path);
    std::string temp = path + ".tmp";
    // Whatever lies under that name goes first: a writer never writes through a link.
    unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errnoText("cannot write " + temp);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = errnoText("cannot write " + temp);
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        *error = errnoText("cannot write " + temp);
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        *error = errnoText("cannot replace " + path);
        unlink(temp.c_str());
        return false;
    }
    state().wrote(path);
    return true;
}

}  // namespace

std::string SimRegistry::filePath() {
    return simPath("registry.reg");
}

bool SimRegistry::load(RegistryTree* tree, std::string* error) {
    std::string path = filePath();
    std::string text;
    bool exists = false;
    if (!readFile(path, &text, &exists, error)) {
        *tree = RegistryTree();
        return false;
    }
    const std::shared_ptr<const RegistryTree> parsed = parseOnce(text, error);
    if (parsed == nullptr) {
        *error = path + ": " + *error;
        return false;
    }
    *tree = *parsed;
    return true;
}

std::shared_ptr<const RegistryTree> SimRegistry::snapshot() {
    std::string path = filePath();
    std::string text;
    bool exists = false;
    std::string error;
    if (!readFile(path, &text, &exists, &error)) {
        noteFailure(error);
        return std::make_shared<const RegistryTree>();
    }
    std::shared_ptr<const RegistryTree> parsed = parseOnce(text, &error);
    if (parsed == nullptr) {
        noteFailure(path + ": " + error);
        return std::make_shared<const RegistryTree>();
    }
    return parsed;
}

bool SimRegistry::update(const std::function<bool(RegistryTree&)>& f) {
    std::string path = filePath();
    std::string error;
    WriterLock lock;
    if (!lock.acquire(&error)) {
        noteFailure(error);
        return false;
    }
    std::string text;
    bool exists = false;
    if (!readFile(path, &text, &exists, &error)) {
        noteFailure(error);
        return false;
    }
    const std::shared_ptr<const RegistryTree> parsed = parseOnce(text, &error);
    if (parsed == nullptr) {
        noteFailure(path + ": " + error);  // never overwritten: a person fixes it by hand
        return false;
    }
    RegistryTree tree = *parsed;
    if (!f(tree)) {
        return false;
    }
    if (!tree.check(&error)) {
        noteFailure("not written: " + error);
        return false;
    }
    std::string out = tree.format();
    if (exists ? out == text : tree.keys().empty()) {
        return true;
    }
    if (!writeFile(path, out, &error)) {
        noteFailure(error);
        return false;
    }
    return true;
}

bool SimRegistry::writable(std::string* why) {
    std::string lockPath = simPath("registry.lock");
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);  // as WriterLock takes it
    }
    if (fd < 0) {
        *why = errnoText("cannot open " + lockPath);
        return false;
    }
    close(fd);
    std::string path = filePath();
    std::string dir = path.substr(0, path.rfind('/'));
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        *why = errnoText("cannot write in " + dir);
        return false;
    }
    return true;
}

void SimRegistry::noteFailure(const std::string& what) {
    StoreState& s = state();
    if (s.failure.empty()) {
        s.failure = what;
    }
    if (s.reported.insert(what).second) {
        platform::writeDebuggerOutput(("vext registry: " + what + "\n").c_str());
    }
}

std::string SimRegistry::takeFailure() {
    std::string failure;
    failure.swap(state().failure);
    return failure;
}

void SimRegistry::flush() {
    state().flushUnflushed();
}

}  // namespace vext::sim
