#include <cstdio>

int main() {
  std::puts("tuner-sim: not built yet");
  return 1;
}
