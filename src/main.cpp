#include <cstdio>

int main() {
  std::fputs("leafpress: the server is not built yet\n", stderr);
  return 1;
}
