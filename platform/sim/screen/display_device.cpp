// The display drivers of the simulation: software surfaces in 16-bit 5-6-5.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "platform/dialog_template.h"
#include "platform/display_device.h"
#include "platform/sim/board/board_output.h"
#include "platform/sim/screen/display_device.h"
#include "platform/sim/screen/png_file.h"
#include "platform/sim/windows/root.h"

namespace vext::sim {

namespace p = platform;

namespace {

// kMaxDrivers caps the drivers read from the file and sizes driverIds.
constexpr int32_t kInvalidRect = static_cast<int32_t>(0x88760096);
constexpr int32_t kInvalidParams = static_cast<int32_t>(0x80070057);
constexpr int kMaxDrivers = 16;

// One line of the display devices file. The initial mode stays 640x480x16 unless a mode= option
// replaces it, and setDisplayMode rejects the refused modes.
struct DriverEntry {
    std::string name;
    std::string description;
    DisplayMode initial{640, 480, 16};
    std::vector<DisplayMode> refused;
};

// True only when all three numbers are read. sscanf stores as it goes, so a failed "800x600" still
// overwrites width and height and keeps the old depth.
bool parseMode(const std::string& text, DisplayMode* mode) {
    return std::sscanf(text.c_str(), "%dx%dx%d", &mode->width, &mode->height, &mode->depth) == 3;
}

// Reads the file anew on every call; without it there are two built-in drivers. Line form: name,
// optional quoted description, then options, e.g. VEXTA "3D board" mode=800x600x16
// refuse=1024x768x16,640x480x32.
std::vector<DriverEntry> readDrivers() {
    std::string contents;
    if (!readWholeFile(simPath(kDisplayDevicesFile), &contents)) {
        return {{"display", "Primary display driver", {640, 480, 16}, {}},
                {"VEXTA", "3D accelerator board", {640, 480, 16}, {}}};
    }
    std::vector<DriverEntry> drivers;
    std::istringstream lines(contents);
    std::string line;
    // Blank lines (the name read fails) and '#' lines are skipped and do not count toward the
    // limit; lines after the sixteenth driver are ignored.
    while (std::getline(lines, line) && drivers.size() < kMaxDrivers) {
        std::istringstream in(line);
        DriverEntry entry;
        if (!(in >> entry.name) || entry.name[0] == '#') {
            continue;
        }
        in >> std::ws;
        // Without an opening quote the description stays empty and every word is an option; an
        // unclosed quote takes the rest of the line.
        if (in.peek() == '"') {
            in.get();
            std::getline(in, entry.description, '"');
        }
        std::string option;
        while (in >> option) {
            // Unknown options are ignored, a later mode= overrides an earlier one, and refused
            // modes that do not parse are dropped.
            if (option.rfind("mode=", 0) == 0) {
                parseMode(option.substr(5), &entry.initial);
            } else if (option.rfind("refuse=", 0) == 0) {
                std::istringstream modes(option.substr(7));
                std::string one;
                while (std::getline(modes, one, ',')) {
                    DisplayMode m{};
                    if (parseMode(one, &m)) {
                        entry.refused.push_back(m);
                    }
                }
            }
        }
        drivers.push_back(entry);
    }
    return drivers;
}

// Stable identifiers for the drivers after the first: their index.
int driverIds[kMaxDrivers];

// The modes that this process set, per simulated machine (its root) and driver: a process that
// changes its root meets that machine's displays as they were, not the last machine's.
std::map<std::string, DisplayMode>& currentModes() {
    static std::map<std::string, DisplayMode> modes;
    return modes;
}

// The NUL separator keeps root "a" with driver "bc" apart from root "ab" with driver "c".
std::string modeKey(const std::string& driverName) {
    return simRoot() + '\0' + driverName;
}

// The same WxHxD form that parseMode reads, e.g. "640x480x16".
std::string modeText(int w, int h, int d) {
    return std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(d);
}

// Set by saveNextFrame; the next flip writes that frame and clears the path, so one request saves
// one frame.
std::string& nextFramePath() {
    static std::string path;
    return path;
}

// The copy that keepLastFrame takes when the shown surface is about to change or go away.
std::vector<uint16_t>& lastFramePixels() {
    static std::vector<uint16_t> pixels;
    return pixels;
}
class SimSurface;
// The primary whose pixels are the last frame shown, as long as they stay so: the frame is kept
// apart (copied) only when that surface is about to change or go, not at every flip.
SimSurface* shownSurface = nullptr;
void keepLastFrame();
// Set at every flip; lastFrame reports them.
int lastFrameWidth = 0;
int lastFrameHeight = 0;
int liveDevices = 0;
// When null, no surface operations are recorded.
std::vector<SurfaceOperation>* operationRecord = nullptr;
int liveSurfaces = 0;

class SimDevice;
std::vector<SimDevice*>& devices() {
    static std::vector<SimDevice*> list;
    return list;
}

// Keeps the top 5, 6 and 5 bits. Example: 0xFF8040 gives r 31, g 32, b 8, which is
// 0xF800|0x400|0x8 = 0xFC08.
uint16_t to565(uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFF;
    const uint32_t g = (rgb >> 8) & 0xFF;
    const uint32_t b = rgb & 0xFF;
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Eight pixels at once.
typedef uint16_t Pixels8 __attribute__((vector_size(16)));

// One row of a keyed copy: the pixels of in that are not the key replace those of out (which do
// not overlap it). Eight at a time, each group written whole with the old pixels kept where the
// key was, so that the loop needs no branch per pixel.
void keyedRow(uint16_t* out, const uint16_t* in, int w, uint16_t key) {
    // A vector compare sets a lane to all ones where it equals the key, so those lanes keep the
    // old pixel and the others take the source. Example: w = 13 gives one group of eight and five
    // pixels in the tail loop.
    const Pixels8 keys = {key, key, key, key, key, key, key, key};
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        Pixels8 from;
        Pixels8 to;
        std::memcpy(&from, in + x, sizeof from);
        std::memcpy(&to, out + x, sizeof to);
        const Pixels8 keyed = (Pixels8)(from == keys);
        to = (to & keyed) | (from & ~keyed);
        std::memcpy(out + x, &to, sizeof to);
    }
    for (; x < w; ++x) {
        if (in[x] != key) {
            out[x] = in[x];
        }
    }
}

// Pixels are zeroed, and the row pitch equals the width. The device's surface list owns every
// surface, back buffers included. The destructor calls changing so a shown frame outlives the
// surface.
class SimSurface final : public p::DisplaySurface {
  public:
    SimSurface(SimDevice* device, int width, int height, bool primary)
        : device_(device), width_(width), height_(height), primary_(primary) {
        pixels_.assign(static_cast<size_t>(width) * height, 0);
        ++liveSurfaces;
    }
    ~SimSurface() {
        changing();
        --liveSurfaces;
    }
    // Called before this surface's pixels change.
    void changing() {
        // Only the first change after a flip copies: keepLastFrame clears shownSurface, so later
        // changes skip the copy until the next flip.
        if (shownSurface == this) {
            keepLastFrame();
        }
    }

    // Writes back_ even when it is null; only a primary has one, so other surfaces report failure.
    int32_t attachedBackBuffer(p::DisplaySurface** backBuffer) override {
        if (backBuffer == nullptr) {
            return kInvalidParams;
        }
        *backBuffer = back_;
        return back_ != nullptr ? p::kDisplayOk : p::kDisplayFailed;
    }

    // Checks run in this order: null source, lost surfaces, size mismatch, empty area, bounds.
    // Example: destination {0,0,10,10} from source {0,0,20,20} returns kInvalidParams. An empty
    // but equal-sized area returns OK without touching the bounds.
    int32_t copy(const p::Rect& destination, p::DisplaySurface* source, const p::Rect& sourceRect,
                 bool keyed) override {
        auto* from = static_cast<SimSurface*>(source);
        if (from == nullptr) {
            return kInvalidParams;
        }
        if (lost_ || from->lost_) {
            return p::kDisplaySurfaceLost;
        }
        const int w = destination.right - destination.left;
        const int h = destination.bottom - destination.top;
        if (w != sourceRect.right - sourceRect.left || h != sourceRect.bottom - sourceRect.top) {
            return kInvalidParams;  // the test mode never stretches
        }
        if (w <= 0 || h <= 0) {
            return p::kDisplayOk;
        }
        if (!inside(destination) || !from->inside(sourceRect)) {
            return kInvalidRect;  // no clipping, as without a clipper
        }
        changing();
        if (operationRecord != nullptr) {
            // Recorded as keyed only when the source has a key; the source's key is stored even
            // for a plain copy.
            const bool keyTaken = keyed && from->hasKey_;
            operationRecord->push_back(
                {keyTaken ? SurfaceOperation::kKeyedCopy : SurfaceOperation::kCopy, this, from,
                 destination, sourceRect, from->key_});
        }
        const uint16_t* src = &from->at(sourceRect.left, sourceRect.top);
        uint16_t* dst = &at(destination.left, destination.top);
        const ptrdiff_t srcPitch = from->width_;
        const ptrdiff_t dstPitch = width_;
        if (!keyed || !from->hasKey_) {
            // Rows as wide as both surfaces lie back to back, so one memmove covers the block,
            // even when it overlaps within one surface.
            if (w == srcPitch && w == dstPitch) {
                // Whole rows on both sides (a full-screen copy): one block.
                std::memmove(dst, src, sizeof(uint16_t) * w * h);
                return p::kDisplayOk;
            }
            // Rows move whole; within one surface, a copy downwards goes from the last row up so
            // that every row is read before it is written (memmove keeps each row right).
            if (from == this && dst > src) {
                for (int y = h - 1; y >= 0; --y) {
                    std::memmove(dst + y * dstPitch, src + y * srcPitch, sizeof(uint16_t) * w);
                }
            } else {
                for (int y = 0; y < h; ++y) {
                    std::memmove(dst + y * dstPitch, src + y * srcPitch, sizeof(uint16_t) * w);
                }
            }
            return p::kDisplayOk;
        }
        // A keyed copy within one surface reads the source whole before it writes.
        std::vector<uint16_t> block;
        // Overlapping keyed rows could read pixels already written, so the source is staged in a
        // block whose row pitch is w.
        if (from == this) {
            block.resize(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                std::memcpy(&block[static_cast<size_t>(y) * w], src + y * srcPitch,
                            sizeof(uint16_t) * w);
            }
            src = block.data();
        }
        const ptrdiff_t readPitch = from == this ? w : srcPitch;
        for (int y = 0; y < h; ++y) {
            keyedRow(dst + y * dstPitch, src + y * readPitch, w, from->key_);
        }
        return p::kDisplayOk;
    }

    // An empty rectangle returns OK before the bounds check. The colour is cut to its low 16 bits,
    // so callers pass a 5-6-5 value.
    int32_t fill(const p::Rect& destination, uint32_t colour) override {
        if (lost_) {
            return p::kDisplaySurfaceLost;
        }
        if (destination.right <= destination.left || destination.bottom <= destination.top) {
            return p::kDisplayOk;
        }
        if (!inside(destination)) {
            return kInvalidRect;
        }
        changing();
        if (operationRecord != nullptr) {
            operationRecord->push_back(
                {SurfaceOperation::kFill, this, nullptr, destination, {}, colour});
        }
        for (int y = destination.top; y < destination.bottom; ++y) {
            std::fill_n(&at(destination.left, y), destination.right - destination.left,
                        static_cast<uint16_t>(colour));
        }
        return p::kDisplayOk;
    }

    // Cut to 16 bits. It is never cleared here and is used when this surface is the source of a
    // keyed copy.
    int32_t setSourceColourKey(uint32_t key) override {
        key_ = static_cast<uint16_t>(key);
        hasKey_ = true;
        return p::kDisplayOk;
    }

    int32_t flip() override;

    // A surface that is not lost keeps its pixels. The back buffer is restored too; its own back_
    // is null, so the recursion stops there.
    int32_t restore() override {
        if (lost_) {
            lost_ = false;
            changing();
            std::fill(pixels_.begin(), pixels_.end(), 0);  // a restored surface holds no picture
        }
        if (back_ != nullptr) {
            back_->restore();
        }
        return p::kDisplayOk;
    }

    // width and height are reported before the lost check, so a caller learns the size even from a
    // lost surface. Each source pixel is an 8-bit palette index; an index past the palette draws
    // black, and pixels off the surface are skipped one by one.
    int32_t drawBitmap(p::ModuleHandle module, int resourceId, int x, int y, int* width,
                       int* height) override {
        const auto* resources = static_cast<const p::ModuleResources*>(module);
        p::BitmapImage image;
        if (resources == nullptr || resources->bitmap == nullptr ||
            !resources->bitmap(resourceId, &image)) {
            return p::kDisplayFailed;
        }
        if (width != nullptr) {
            *width = image.width;
        }
        if (height != nullptr) {
            *height = image.height;
        }
        if (lost_) {
            return p::kDisplaySurfaceLost;
        }
        changing();
        // Through a device context: clipped to the surface.
        for (int row = 0; row < image.height; ++row) {
            for (int col = 0; col < image.width; ++col) {
                const int tx = x + col;
                const int ty = y + row;
                if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) {
                    continue;
                }
                const uint8_t index = image.pixels[static_cast<size_t>(row) * image.width + col];
                at(tx, ty) = to565(index < image.palette.size() ? image.palette[index] : 0);
            }
        }
        return p::kDisplayOk;
    }

    void release() override;

    // at does no bounds check, so callers check their rectangle with inside first.
    bool inside(const p::Rect& r) const {
        return r.left >= 0 && r.top >= 0 && r.right <= width_ && r.bottom <= height_;
    }
    uint16_t& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    SimDevice* device_;
    int width_;
    int height_;
    bool primary_;
    bool lost_ = false;
    bool hasKey_ = false;
    uint16_t key_ = 0;
    // Owned by the device's surface list, not by this primary.
    SimSurface* back_ = nullptr;
    std::vector<uint16_t> pixels_;
};

// Registers itself in devices() so loseDisplaySurfaces reaches it, and logs each action to
// displayLog.
class SimDevice final : public p::DisplayDevice {
  public:
    explicit SimDevice(const DriverEntry& entry) : entry_(entry) {
        ++liveDevices;
        devices().push_back(this);
        displayLog().push_back("create " + entry_.name);
    }
    ~SimDevice() {
        --liveDevices;
        auto& list = devices();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

    int32_t setCooperativeLevel(p::WindowHandle, uint32_t flags) override {
        exclusive_ = (flags & p::kDisplayExclusive) != 0;
        return p::kDisplayOk;
    }

    // Refused when the depth is not 16, the size is not positive, or the mode is listed as
    // refused. Example: with refuse=800x600x16, a request for 800x600x16 logs "refuse" and returns
    // kDisplayInvalidMode.
    int32_t setDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) override {
        const std::string text = modeText(width, height, bitsPerPixel);
        bool refused = bitsPerPixel != 16 || width <= 0 || height <= 0;
        for (const DisplayMode& m : entry_.refused) {
            refused =
                refused || (m.width == width && m.height == height && m.depth == bitsPerPixel);
        }
        if (refused) {
            displayLog().push_back("refuse " + entry_.name + " " + text);
            return p::kDisplayInvalidMode;
        }
        // Taken only at the first success, so after several changes release restores the mode from
        // before the first one.
        if (!modeChanged_) {
            before_ = displayMode(entry_.name);
            modeChanged_ = true;
        }
        // Stored per root and driver, so displayMode and later devices of the same driver in this
        // process see it.
        currentModes()[modeKey(entry_.name)] = {width, height, bitsPerPixel};
        displayLog().push_back("mode " + entry_.name + " " + text);
        return p::kDisplayOk;
    }

    // Needs exactly one back buffer. Both surfaces take the current mode's size and are added to
    // the device, primary first.
    int32_t createPrimary(int32_t backBufferCount, p::DisplaySurface** surface) override {
        if (surface == nullptr || backBufferCount != 1) {
            return kInvalidParams;  // the test mode's chain: one back buffer
        }
        const DisplayMode mode = displayMode(entry_.name);
        if (mode.depth != 16) {
            return p::kDisplayInvalidMode;
        }
        auto* primary = add(mode.width, mode.height, true);
        primary->back_ = add(mode.width, mode.height, false);
        *surface = primary;
        return p::kDisplayOk;
    }

    // The depth is not 16 only when the file's initial mode says so, because setDisplayMode never
    // stores another depth.
    int32_t createOffscreen(int32_t width, int32_t height, p::DisplaySurface** surface) override {
        if (surface == nullptr || width <= 0 || height <= 0) {
            return kInvalidParams;
        }
        if (displayMode(entry_.name).depth != 16) {
            return p::kDisplayInvalidMode;
        }
        *surface = add(width, height, false);
        return p::kDisplayOk;
    }

    // Clearing surfaces_ destroys every surface, and their destructors keep a shown frame. After
    // delete this, neither the device nor any of its surfaces may be used.
    void release() override {
        displayLog().push_back("release " + entry_.name);
        if (entry_.name == kBoardDisplayDriverName) {
            endBoardFrames();
        }
        if (modeChanged_) {
            currentModes()[modeKey(entry_.name)] =
                before_;  // the display gets its earlier mode back
            displayLog().push_back("mode " + entry_.name + " " +
                                   modeText(before_.width, before_.height, before_.depth));
        }
        surfaces_.clear();
        delete this;
    }

    // The device keeps ownership; the caller gets a plain pointer.
    SimSurface* add(int width, int height, bool primary) {
        surfaces_.push_back(std::make_unique<SimSurface>(this, width, height, primary));
        displayLog().push_back("surface " + entry_.name + " " + std::to_string(width) + "x" +
                               std::to_string(height));
        return surfaces_.back().get();
    }

    // Erasing the entry destroys the surface; a pointer that is not in the list is ignored.
    void remove(SimSurface* surface) {
        for (auto it = surfaces_.begin(); it != surfaces_.end(); ++it) {
            if (it->get() == surface) {
                surfaces_.erase(it);
                return;
            }
        }
    }

    // Pixels stay as they are; only restore clears them.
    void loseAll() {
        for (auto& s : surfaces_) {
            s->lost_ = true;
        }
    }

    const std::string& name() const { return entry_.name; }

  private:
    DriverEntry entry_;
    bool exclusive_ = false;
    bool modeChanged_ = false;
    DisplayMode before_{};
    std::vector<std::unique_ptr<SimSurface>> surfaces_;
};

// The swap exchanges the buffers without copying, so the back buffer now holds the earlier front
// picture. This surface then becomes the shown one, replacing any earlier shown surface.
int32_t SimSurface::flip() {
    if (!primary_ || back_ == nullptr) {
        return kInvalidParams;
    }
    if (lost_ || back_->lost_) {
        return p::kDisplaySurfaceLost;
    }
    pixels_.swap(back_->pixels_);
    if (device_->name() == kBoardDisplayDriverName) {
        presentBoardFrame(pixels_.data(), width_, height_);
    }
    shownSurface = this;
    lastFrameWidth = width_;
    lastFrameHeight = height_;
    std::string& path = nextFramePath();
    if (!path.empty()) {
        if (writeFramePng(path, pixels_, width_, height_)) {
            savedFrames().push_back(path);
        }
        path.clear();
    }
    return p::kDisplayOk;
}

// Precondition: shownSurface is not null; each caller checks that first.
void keepLastFrame() {
    lastFramePixels() = shownSurface->pixels_;
    shownSurface = nullptr;
}

// The back buffer goes first because removing this surface destroys it, so nothing may follow that
// call.
void SimSurface::release() {
    SimDevice* device = device_;
    if (back_ != nullptr) {
        device->remove(back_);  // the chain goes as one
    }
    device->remove(this);
}

}  // namespace

// This process's mode for the current root if set, else the file's initial mode, else 640x480x16.
// The file is read on each call when no mode is set.
DisplayMode displayMode(const std::string& driverName) {
    auto it = currentModes().find(modeKey(driverName));
    if (it != currentModes().end()) {
        return it->second;
    }
    for (const DriverEntry& entry : readDrivers()) {
        if (entry.name == driverName) {
            return entry.initial;
        }
    }
    return {640, 480, 16};
}

std::vector<std::string>& displayLog() {
    static std::vector<std::string> log;
    return log;
}

int liveDisplayDevices() {
    return liveDevices;
}

int liveDisplaySurfaces() {
    return liveSurfaces;
}

void loseDisplaySurfaces() {
    for (SimDevice* d : devices()) {
        d->loseAll();
    }
}

// Pass null to stop recording; the vector must outlive the recording.
void recordSurfaceOperations(std::vector<SurfaceOperation>* operations) {
    operationRecord = operations;
}

// Calls changing because the caller may write through the pointer. The pointer follows its buffer,
// which flip swaps between a primary and its back buffer.
uint16_t* surfacePixels(p::DisplaySurface* surface, int* width, int* height) {
    auto* s = static_cast<SimSurface*>(surface);
    s->changing();
    *width = s->width_;
    *height = s->height_;
    return s->pixels_.data();
}

void saveNextFrame(const std::string& path) {
    nextFramePath() = path;
}

std::vector<std::string>& savedFrames() {
    static std::vector<std::string> frames;
    return frames;
}

// While the shown surface is unchanged its live pixels are returned, else the kept copy. Before
// any flip the result is empty and the sizes are 0 by 0.
const std::vector<uint16_t>& lastFrame(int* width, int* height) {
    if (width != nullptr) {
        *width = lastFrameWidth;
    }
    if (height != nullptr) {
        *height = lastFrameHeight;
    }
    return shownSurface != nullptr ? shownSurface->pixels_ : lastFramePixels();
}

// False for a non-positive size or a buffer shorter than width times height.
bool writeFramePng(const std::string& path, const std::vector<uint16_t>& pixels, int width,
                   int height) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) {
        return false;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const uint16_t v = pixels[i];
        // Widened so that full scale stays full scale.
        const uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        rgb[i * 3] = static_cast<uint8_t>(r << 3 | r >> 2);
        rgb[i * 3 + 1] = static_cast<uint8_t>(g << 2 | g >> 4);
        rgb[i * 3 + 2] = static_cast<uint8_t>(b << 3 | b >> 2);
    }
    return writeRgbPng(path, rgb, width, height);
}

}  // namespace vext::sim

namespace vext::platform {

// *device is reset first. A null id picks the first driver; any other id must point into
// driverIds, as enumerateDisplayDevices hands them out, and its offset is the index, so
// &driverIds[2] picks the third driver. An index past the file's drivers fails.
int32_t createDisplayDevice(void* deviceId, DisplayDevice** device) {
    if (device == nullptr) {
        return sim::kInvalidParams;
    }
    *device = nullptr;
    const std::vector<sim::DriverEntry> drivers = sim::readDrivers();
    size_t index = 0;
    if (deviceId != nullptr) {
        const int* id = static_cast<const int*>(deviceId);
        if (id < sim::driverIds || id >= sim::driverIds + sim::kMaxDrivers) {
            return kDisplayFailed;
        }
        index = static_cast<size_t>(id - sim::driverIds);
    }
    if (index >= drivers.size()) {
        return kDisplayFailed;
    }
    *device = new sim::SimDevice(drivers[index]);
    return kDisplayOk;
}

// width and height are written unconditionally, so both must be non-null.
bool bitmapSize(ModuleHandle module, int resourceId, int* width, int* height) {
    const auto* resources = static_cast<const ModuleResources*>(module);
    BitmapImage image;
    if (resources == nullptr || resources->bitmap == nullptr ||
        !resources->bitmap(resourceId, &image)) {
        return false;
    }
    *width = image.width;
    *height = image.height;
    return true;
}

// The first driver gets a null id and the others get &driverIds[i]. The name and description point
// into a local list and last only during the callback. A cancel stops the loop but the result is
// still OK.
int32_t enumerateDisplayDevices(DisplayEnumCallback callback, void* context) {
    if (callback == nullptr) {
        return sim::kInvalidParams;
    }
    std::vector<sim::DriverEntry> drivers = sim::readDrivers();
    for (size_t i = 0; i < drivers.size(); ++i) {
        void* id = i == 0 ? nullptr : &sim::driverIds[i];
        if (callback(id, drivers[i].description.data(), drivers[i].name.data(), context) ==
            kEnumerationCancel) {
            break;
        }
    }
    return kDisplayOk;
}

}  // namespace vext::platform
