/*
 * Maps the simulated machine's facts and drives onto the simulation root. Facts are the name=value
 * lines of machine.txt, read fresh on each call and rewritten whole under the machine lock;
 * version and language parse them with strtoul and fall back to their defaults. hostPath turns a
 * drive path into a host path one component at a time, matching existing entries without regard to
 * case, and windowsPathOf goes the other way.
 */
#include "platform/sim/windows/machine.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "platform/registry.h"
#include "platform/sim/windows/registry_store.h"
#include "platform/sim/windows/root.h"

namespace vext::sim {

namespace {

constexpr const char* kMachineFile = "machine.txt";

std::string hostRootOfDrive(char drive) {
    // Setting bit 0x20 lowercases an ASCII letter, so 'C' and 'c' both give drive_c. Z: yields
    // empty, which hostPath then builds on as the host's root.
    char letter = static_cast<char>(drive | 0x20);
    if (letter == 'z') {
        return "";
    }
    return simRoot() + "/drive_" + letter;
}

// The entry of dir whose name equals name without regard to case; name itself when none does.
std::string findEntry(const std::string& dir, const std::string& name) {
    struct stat st;
    if (stat((dir + "/" + name).c_str(), &st) == 0) {
        return name;
    }
    std::string found = name;
    if (DIR* d = opendir(dir.empty() ? "/" : dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            if (equalsIgnoreCase(entry->d_name, name)) {
                found = entry->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

bool isDriveLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string machineFact(const std::string& name, const std::string& fallback) {
    std::string text;
    if (!readWholeFile(simPath(kMachineFile), &text)) {
        return fallback;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        // The first matching line wins, and the value is everything after its first '=', spaces
        // included.
        if (eq != std::string::npos && equalsIgnoreCase(line.substr(0, eq), name)) {
            return line.substr(eq + 1);
        }
    }
    return fallback;
}

bool setMachineFact(const std::string& name, const std::string& value) {
    RootFileLock lock("machine.lock");
    if (!lock.held()) {
        return false;
    }
    std::string text;
    readWholeFile(simPath(kMachineFile), &text);
    std::istringstream lines(text);
    std::string line;
    std::string result;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        // Every line with this name is dropped and the new one, if any, goes last; lines without
        // '=' are kept.
        if (eq != std::string::npos && equalsIgnoreCase(line.substr(0, eq), name)) {
            continue;
        }
        result += line + "\n";
    }
    if (!value.empty()) {
        result += name + "=" + value + "\n";
    }
    return replaceFileAtomically(simPath(kMachineFile), result);
}

uint32_t machineVersion() {
    std::string text = machineFact("version");
    if (text.empty()) {
        return kVersionNT4;
    }
    char* end = nullptr;
    // Base 0 takes hex, octal or decimal, so "0x05650004" parses; any trailing character makes the
    // fact fall back to NT 4.
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    return end != nullptr && *end == '\0' ? static_cast<uint32_t>(value) : kVersionNT4;
}

uint16_t machineLanguage() {
    const std::string text = machineFact("language");
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // "0x0411" gives 0x0411; empty text, zero, trailing characters or anything above 0xFFFF give
    // 0x0409.
    return !text.empty() && end != nullptr && *end == '\0' && value != 0 && value <= 0xFFFF
               ? static_cast<uint16_t>(value)
               : 0x0409;
}

bool isShiftJisLeadByte(char c) {
    auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::string machineWindowsDirectory() {
    return machineFact("windows", kDefaultWindowsDirectory);
}

std::string hostPath(const std::string& windowsPath) {
    if (windowsPath.size() < 2 || !isDriveLetter(windowsPath[0]) || windowsPath[1] != ':') {
        return "";
    }
    const bool doubleByte = machineFact("codepage") == "932";
    std::string result = hostRootOfDrive(windowsPath[0]);
    std::string name;
    for (size_t pos = 2; pos <= windowsPath.size(); ++pos) {
        // The position one past the end reads as a separator, so the last component is flushed.
        // Example: "C:\WINNT\help" appends /WINNT and /help to drive_c, each spelled as found on
        // disk. Repeated separators add nothing because name is empty.
        const char c = pos < windowsPath.size() ? windowsPath[pos] : '\\';
        if (doubleByte && isShiftJisLeadByte(c) && pos + 1 < windowsPath.size()) {
            name += windowsPath.substr(pos++, 2);  // its second byte may be 0x5C: no separator
        } else if (c != '\\' && c != '/') {
            name += c;
        } else if (!name.empty()) {
            result += "/" + findEntry(result, name);
            name.clear();
        }
    }
    return result.empty() ? "/" : result;
}

std::string windowsPathOf(const std::string& host) {
    std::string drives = simRoot() + "/drive_";
    std::string rest;
    std::string windows;
    // Only a drive_ directory followed by one letter and then the end or '/' counts. For example,
    // root/drive_c/WINNT gives C:\WINNT and root/drive_c gives C:\, while root/drive_cd and /tmp/a
    // go to Z:, the latter as Z:\tmp\a.
    if (host.compare(0, drives.size(), drives) == 0 && host.size() > drives.size() &&
        isDriveLetter(host[drives.size()]) &&
        (host.size() == drives.size() + 1 || host[drives.size() + 1] == '/')) {
        windows = std::string(1, static_cast<char>(host[drives.size()] & ~0x20)) + ":";
        rest = host.substr(drives.size() + 1);
    } else {
        windows = "Z:";
        rest = host;
    }
    for (char& c : rest) {
        if (c == '/') {
            c = '\\';
        }
    }
    return windows + (rest.empty() ? "\\" : rest);
}

void prepareWindows() {
    std::string windows = machineWindowsDirectory();
    for (const char* sub : {"", "\\help", "\\system32", "\\system32\\drivers"}) {
        std::string path = hostPath(windows + sub);
        // Create each missing component, as found so far without regard to case.
        for (size_t slash = path.find('/', 1); !path.empty(); slash = path.find('/', slash + 1)) {
            // Each prefix up to a slash is made, parents first, then the whole path once no slash
            // is left; existing directories just fail the call. Example: /r/drive_c/WINNT makes
            // /r, /r/drive_c and /r/drive_c/WINNT.
            mkdir(path.substr(0, slash).c_str(), 0777);
            if (slash == std::string::npos) {
                break;
            }
        }
    }
    const char* services = "SYSTEM\\CurrentControlSet\\Services";
    if (!platform::RegKey::open(platform::RegRoot::LocalMachine, services).valid()) {
        platform::RegKey::create(platform::RegRoot::LocalMachine, services);
    }
}

}  // namespace vext::sim
