// The fuzz targets' inputs run once each, as libFuzzer runs files it is given, for the builds that
// replay the kept inputs under the sanitizers without linking the fuzzer (host-asan): options
// (arguments that start with '-') are left to libFuzzer and skipped here.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    int ran = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            continue;
        }
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 1;
        }
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        std::printf("Running: %s\n", argv[i]);
        std::fflush(stdout);
        // An empty input is passed as libFuzzer passes it: a size of 0 with a valid pointer.
        static const uint8_t kNothing = 0;
        LLVMFuzzerTestOneInput(input.empty() ? &kNothing : input.data(), input.size());
        ++ran;
    }
    std::printf("Executed %d inputs\n", ran);
    return 0;
}
