// Runs a fuzz target without libFuzzer: seeded random inputs of random length, plus
// every file named on the command line and every file of a folder named there (the
// kept corpus of scripts/fuzz). Usage: fuzz_x [runs] [file or folder...]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  long runs = 10000;
  int first_file = 1;
  if (argc > 1) {
    char* end = nullptr;
    long n = std::strtol(argv[1], &end, 10);
    if (end && *end == '\0') { runs = n; first_file = 2; }
  }
  auto run_file = [](const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> buf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  };
  long files = 0;
  for (int i = first_file; i < argc; ++i) {
    std::error_code ec;
    if (std::filesystem::is_directory(argv[i], ec)) {
      for (const auto& e : std::filesystem::directory_iterator(argv[i], ec))
        if (e.is_regular_file(ec)) { run_file(e.path()); ++files; }
    } else {
      run_file(argv[i]);
      ++files;
    }
  }
  std::mt19937 rng(12345);
  std::vector<uint8_t> buf;
  for (long r = 0; r < runs; ++r) {
    // Mostly short inputs, sometimes long ones.
    size_t len = (r % 16 == 0) ? rng() % 20000 : rng() % 300;
    buf.resize(len);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("%ld kept and %ld random inputs passed\n", files, runs);
  return 0;
}
