// Runs the wave file fuzzer's target, without libFuzzer, on every seed of its corpus and on every
// input it once failed on, so the normal and sanitizer builds check them on each test run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pbData, std::size_t cbData);

namespace {

int ReplayFolder(const std::filesystem::path& folder) {
    int nFiles = 0;
    if (!std::filesystem::is_directory(folder)) {
        return nFiles;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(file)),
                                              std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        ++nFiles;
    }
    return nFiles;
}

TEST(WaveFileFuzzReplay, SeedsAndFormerFindings) {
    EXPECT_GT(ReplayFolder(NORVIK_WAVE_CORPUS_DIR), 0) << "no seeds in " NORVIK_WAVE_CORPUS_DIR;
    ReplayFolder(NORVIK_WAVE_FINDINGS_DIR);
}

}  // namespace
