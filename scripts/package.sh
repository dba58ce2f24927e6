#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get and checks the
# installed files as a user would meet them: mmgr-host from /usr/bin finding
# the adapters in /usr/lib/mmgr/adapters by itself, a snap into a file, a
# program built against the headers in /usr/include/quorvex, the man page,
# and the Python package with /usr/bin/python3. Removes the package again,
# also when a check fails. Needs root (apt-get).
#   scripts/package.sh [BUILD_DIR]      (default: build/, reused when built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
prefix=/usr
adapters=$prefix/lib/mmgr/adapters

"$root/scripts/setup.sh" "$build" -DQUORVEX_WERROR=ON
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/quorvex-*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quorvex-*.deb)
echo "package: built $deb"

work=$(mktemp -d)
remove_package() {
  if dpkg -s quorvex >/dev/null 2>&1; then apt-get remove -y -qq quorvex >/dev/null; fi
}
finish() {
  remove_package
  rm -rf "$work"
}
trap finish EXIT
remove_package  # an earlier copy would hide what this build installs
(cd "$build" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./quorvex-*.deb >/dev/null)

passed=0
failed=0
check() {  # check "what" command...: runs the command in $work, counts the result
  local what=$1
  shift
  if (cd "$work" && "$@") >"$work/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
    sed 's/^/  | /' "$work/out" >&2
  fi
}
# Nothing of the build tree may help: no adapter directory from the
# environment, no package path, and the work directory outside the tree.
clean_env=(env -u QUORVEX_ADAPTERS -u PYTHONPATH -u QUORVEX_SIM_CONFIG)

check "the package depends on the libraries it links and on python3-numpy" \
  bash -c "dpkg-deb -f '$deb' Depends | tee /dev/stderr | grep -q libtiff &&
           dpkg-deb -f '$deb' Depends | grep -q libblosc &&
           dpkg-deb -f '$deb' Depends | grep -q python3-numpy"
check "the module and the simulated SDK are installed side by side" \
  test -f "$adapters/libmmgr_dal_Quorvex.so" -a -f "$adapters/libQuorvex.so"
check "mmgr-host loads the installed module by itself" \
  bash -c "${clean_env[*]} $prefix/bin/mmgr-host --version | tee /dev/stderr |
           grep -qx 'module: $adapters/libmmgr_dal_Quorvex.so.*'"
check "mmgr-host devices lists the simulated cameras" \
  bash -c "${clean_env[*]} $prefix/bin/mmgr-host devices | tee /dev/stderr | grep -q 'Quorvex M5 Cool'"
check "mmgr-host snap writes a TIFF file" \
  bash -c "${clean_env[*]} $prefix/bin/mmgr-host snap --out '$work/snap.tiff' &&
           file '$work/snap.tiff' | tee /dev/stderr | grep -q 'TIFF image data'"
check "the man page of mmgr-host is installed" test -s "$prefix/share/man/man1/mmgr-host.1.gz"

# An SDK or host author's program, built against the installed headers only.
cat >"$work/host.cc" <<'EOF'
#include <dlfcn.h>
#include <quorvex/exports.h>
#include <quorvex/sdk_entry_points.h>

#include <cstdio>

static_assert(sizeof(SdkDeviceEntry) == 136, "the SDK's enumeration record");

int main(int argc, char** argv) {
  void* module = dlopen(argv[argc - 1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return 1;
  auto init = reinterpret_cast<InitializeModuleDataFn>(dlsym(module, "InitializeModuleData"));
  auto count = reinterpret_cast<GetNumberOfDevicesFn>(dlsym(module, "GetNumberOfDevices"));
  auto name = reinterpret_cast<GetDeviceNameFn>(dlsym(module, "GetDeviceName"));
  if (init == nullptr || count == nullptr || name == nullptr) return 2;
  init();
  for (unsigned i = 0; i < count(); ++i) {
    char text[HostStringLimit] = {};
    if (name(i, text, sizeof text)) std::printf("%s\n", text);
  }
  return count() > 0 ? 0 : 3;
}
EOF
check "a program builds against the installed headers and lists the cameras" \
  bash -c "g++ -std=c++17 -Wall -Wextra -Werror -o '$work/host' '$work/host.cc' -ldl &&
           '$work/host' '$adapters/libmmgr_dal_Quorvex.so' | tee /dev/stderr | grep -q 'Quorvex C8 ISP'"

check "python3 imports the installed quorvex and lists the cameras" \
  "${clean_env[@]}" /usr/bin/python3 -c "import quorvex; print(quorvex.devices())"
check "the installed package finds the installed adapters and snaps" \
  "${clean_env[@]}" /usr/bin/python3 -c "
import quorvex
assert quorvex.__file__.startswith('$prefix/lib/python3/dist-packages/quorvex/'), quorvex.__file__
assert quorvex.adapter_dir() == '$adapters', quorvex.adapter_dir()
with quorvex.open('Quorvex C8 ISP') as cam:
    cam['Binning'] = 2
    image = cam.snap()
    assert image.shape == (1080, 1920, 3), image.shape
    assert cam.record('$work/run.ome.tif', count=3) == 3
print(image.shape, image.dtype)"

remove_package
check "removing the package leaves none of its files" \
  bash -c "! test -e $prefix/bin/mmgr-host && ! test -e $adapters && ! test -e $prefix/include/quorvex"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
