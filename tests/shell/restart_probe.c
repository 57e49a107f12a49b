/* A small program of this machine that stands in for a new release in the
   end-to-end update test: it notes the arguments it was started with in
   $HOME/restarted-with, one a line, written whole before it appears. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const char* home = getenv("HOME");
  if (home == NULL) return 1;
  char path[4096], partial[4200];
  snprintf(path, sizeof path, "%s/restarted-with", home);
  snprintf(partial, sizeof partial, "%s.partial", path);
  FILE* out = fopen(partial, "w");
  if (out == NULL) return 1;
  for (int i = 1; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
  if (fclose(out) != 0) return 1;
  return rename(partial, path) == 0 ? 0 : 1;
}
