#include <cstdio>
#include <exception>
#include <new>

#include "app.h"
#include "image_module.h"

int main(int argc, char** argv) {
  vx::app::KeepUnusedThreadPoolsFromStarting();
  // A library that throws (out of memory, no more threads) ends the run with one clear line
  // and the exit status of a failed run, never with an abort.
  try {
    return vx::app::RunApplication(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vellastrix: not enough memory; nothing was written\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vellastrix: %s; nothing was written\n", e.what());
  }
  return 1;
}
