// What the browser's first screen costs the DOS layer in a large folder: list the folders, list
// the files, then open each of the first 80 and read its last 128 bytes (the SAUCE record), on
// a fresh DOS (cold: the names are read and aliased) and again on the same one (warm).
// Folders: N long names with a common prefix (artwork_00001.ans ...) or N 8.3 names.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dos/dos_state.h"

namespace {

namespace fs = std::filesystem;

const std::string& folder(bool long_names, int n) {
    static std::map<std::pair<bool, int>, std::string> made;
    auto key = std::make_pair(long_names, n);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    std::string dir =
        fs::temp_directory_path() / ("dos_bench_" + std::to_string(getpid()) +
                                     (long_names ? "_long_" : "_83_") + std::to_string(n));
    fs::create_directories(dir);
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, long_names ? "artwork_%05d.ans" : "A%07d.ANS", i);
        int fd = ::open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ::close(fd);
    }
    return made[key] = dir;
}

void first_screen(pc::DosState& st) {
    ffblk f;
    for (int r = pc::dos::findfirst(st, "*.*", &f, FA_DIREC); r == 0; r = pc::dos::findnext(st, &f))
        benchmark::DoNotOptimize(f.ff_attrib);
    std::vector<std::string> names;
    for (int r = pc::dos::findfirst(st, "*.*", &f, 0); r == 0 && names.size() < 80;
         r = pc::dos::findnext(st, &f))
        names.emplace_back(f.ff_name);
    char sauce[128];
    for (const std::string& n : names) {
        int h = pc::dos::open(st, n.c_str(), O_RDONLY_);
        if (h < 0) std::abort();
        pc::dos::lseek(st, h, -128, SEEK_END_);
        benchmark::DoNotOptimize(pc::dos::read(st, h, sauce, sizeof sauce));
        pc::dos::close(st, h);
    }
}

void BM_FirstScreen(benchmark::State& state) {
    bool long_names = state.range(0) != 0;
    int n = static_cast<int>(state.range(1));
    bool warm = state.range(2) != 0;
    pc::DosConfig cfg;
    cfg.root = folder(long_names, n);
    auto st = pc::dos_create(cfg);
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            st = pc::dos_create(cfg);
            state.ResumeTiming();
        }
        first_screen(*st);
    }
    state.SetLabel(std::string(long_names ? "long" : "8.3") + (warm ? " warm" : " cold"));
}
BENCHMARK(BM_FirstScreen)
    ->ArgsProduct({{1, 0}, {10000}, {0, 1}})
    ->Args({1, 100000, 0})
    ->Args({1, 100000, 1})
    ->Unit(benchmark::kMillisecond);

struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        for (auto& e : fs::directory_iterator(fs::temp_directory_path(), ec))
            if (e.path().filename().string().rfind("dos_bench_" + std::to_string(getpid()), 0) == 0)
                fs::remove_all(e.path(), ec);
    }
} cleanup;

}  // namespace
