// The command-line client's entry.
#include <cstdio>

int main() {
  std::printf("brendolax-cli %s\n", BX_VERSION);
  return 0;
}
