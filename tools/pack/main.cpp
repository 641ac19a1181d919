// tvar-pack --data DIR --out DIR: builds the content packages from the authored data.
#include "tools/pack/Packager.h"

int main(int argc, char** argv) {
  return tvar::pack::RunPack(argc, argv);
}
