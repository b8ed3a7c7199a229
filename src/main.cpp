#include <cstdio>

#ifdef _WIN32
int wmain() {
#else
int main() {
#endif
  std::fputs("leafpress: the server is not built yet\n", stderr);
  return 1;
}
