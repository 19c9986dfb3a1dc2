#include "app.h"

int main(int argc, char** argv) {
  return vx::app::RunApplication(std::vector<std::string>(argv + 1, argv + argc));
}
