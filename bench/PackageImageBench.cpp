// The package store on a setup-sized image: 256 MiB holding 65 file slots. Extracting
// every slot and deleting every file section (as writing the uninstaller does) must each
// cost no more than a few plain copies of the image; a copy runs in the same program
// for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "package/Sections.h"

namespace kolvane {
namespace {

constexpr size_t kImageBytes = size_t{256} << 20;
constexpr int kSlots = 65;

// The time per project file of the package, which every run reports: reporters that print
// one table (CSV) need the same counters in each run.
void CountPerFile(benchmark::State& state, int files) {
    state.counters["per file"] = benchmark::Counter(
        static_cast<double>(files) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::string& SetupImage() {
    static const std::string image = [] {
        std::mt19937_64 random(1);
        auto randomBytes = [&](size_t count) {
            std::string bytes(count, '\0');
            for (size_t i = 0; i + 8 <= count; i += 8) {
                const uint64_t word = random();
                std::memcpy(bytes.data() + i, &word, 8);
            }
            return bytes;
        };
        PackageImage built(randomBytes(1 << 20));  // the program itself
        const size_t payload = (kImageBytes - built.Size()) / kSlots;
        for (int slot = 0; slot < kSlots; ++slot) {
            AppendSection("YourFileName" + std::to_string(slot),
                          "file" + std::to_string(slot) + ".bin", built);
            AppendSection("YourFile" + std::to_string(slot), randomBytes(payload), built);
        }
        AppendSection("ScriptFileName0", "My Project.txt", built);
        AppendSection("scriptFile0", "Project=My Project\r\n", built);
        return built.ToString();
    }();
    return image;
}

void ExtractAllSlots(benchmark::State& state) {
    const PackageImage image(SetupImage());
    for (auto _ : state) {
        for (int slot = 0; slot < kSlots; ++slot) {
            std::string name, data;
            ExtractSection(image, "YourFileName" + std::to_string(slot), name);
            ExtractSection(image, "YourFile" + std::to_string(slot), data);
            benchmark::DoNotOptimize(data.data());
        }
    }
    CountPerFile(state, kSlots);
}

void DeleteAllFileSections(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        PackageImage image(SetupImage());
        state.ResumeTiming();
        for (int slot = 0; slot < kSlots; ++slot) {
            DeleteSection("YourFileName" + std::to_string(slot), image);
            DeleteSection("YourFile" + std::to_string(slot), image);
        }
        benchmark::DoNotOptimize(image.Size());
        state.PauseTiming();
        image.Clear();  // freeing is not part of the deletions
        state.ResumeTiming();
    }
    CountPerFile(state, kSlots);
}

void CopyImage(benchmark::State& state) {
    const std::string& image = SetupImage();
    std::string copy(image.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::ClobberMemory();
    }
    CountPerFile(state, kSlots);
}

// What loading adds to reading the file: finding every marker once.
void IndexImage(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::string bytes = SetupImage();
        state.ResumeTiming();
        PackageImage image(std::move(bytes));
        benchmark::DoNotOptimize(image.Size());
        state.PauseTiming();
        image.Clear();
        state.ResumeTiming();
    }
    CountPerFile(state, kSlots);
}

// Loading an image that refers to a file (the program's own, at start) against reading
// that file once through a buffer of the same size as the store's reads.
const std::string& SetupFile() {
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / "kolvane-package-bench.bin").string();
        std::ofstream(file, std::ios::binary) << SetupImage();
        return file;
    }();
    return path;
}

void ReadSetupFile(benchmark::State& state) {
    const std::string& path = SetupFile();
    std::unique_ptr<char[]> buffer(new char[PackageImage::kReadChunk]);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::setvbuf(file, nullptr, _IONBF, 0);
        while (std::fread(buffer.get(), 1, PackageImage::kReadChunk, file) > 0) {
        }
        std::fclose(file);
    }
    CountPerFile(state, kSlots);
}

void LoadSetupFile(benchmark::State& state) {
    const std::string& path = SetupFile();
    for (auto _ : state) {
        PackageImage image(OpenFileSource(path));
        benchmark::DoNotOptimize(image.Size());
    }
    CountPerFile(state, kSlots);
}

// The builder after loading a project at start: each file is a section appended on its own,
// and a compile removes every slot, from the first on. The time per file must not grow
// with the number of files.
void RemoveLoadedSlots(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        PackageImage image(std::string(1 << 20, 'p'));
        for (int slot = 0; slot < files; ++slot) {
            AppendSection("YourFileName" + std::to_string(slot), "file.txt", image);
            AppendSection("YourFile" + std::to_string(slot), std::string(1000, 'f'), image);
        }
        state.ResumeTiming();
        for (int slot = 0; slot < files; ++slot) {
            RemoveSections("YourFileName" + std::to_string(slot), image);
            RemoveSections("YourFile" + std::to_string(slot), image);
        }
        benchmark::DoNotOptimize(image.Size());
    }
    CountPerFile(state, files);
}

BENCHMARK(ReadSetupFile)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSetupFile)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyImage)->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractAllSlots)->Unit(benchmark::kMillisecond);
// Each run needs a fresh image, made outside the timing: a few runs are enough.
BENCHMARK(DeleteAllFileSections)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(IndexImage)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(RemoveLoadedSlots)->Unit(benchmark::kMillisecond)->Arg(2000)->Arg(20000)->Iterations(3);

}  // namespace
}  // namespace kolvane
