#!/usr/bin/env bash
# Builds Varnock, installs the LV2 and VST3 bundles where Linux hosts look for
# them (~/.lv2, ~/.vst3) and starts the Standalone.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"

bash "$root/tools/install-packages.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNOCK_BUILD_TESTS=OFF -DVARNOCK_BUILD_BENCHMARKS=OFF -DVARNOCK_UNITY_BUILD=ON
cmake --build "$build" --target Varnock_LV2 Varnock_VST3 Varnock_Standalone -j"$(nproc)"

artefacts="$build/Varnock_artefacts/Release"
mkdir -p "$HOME/.lv2" "$HOME/.vst3"
rm -rf "$HOME/.lv2/Varnock.lv2" "$HOME/.vst3/Varnock.vst3"
cp -r "$artefacts/LV2/Varnock.lv2" "$HOME/.lv2/"
cp -r "$artefacts/VST3/Varnock.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.lv2/Varnock.lv2 and $HOME/.vst3/Varnock.vst3"

standalone="$artefacts/Standalone/Varnock"
if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: not starting the Standalone ($standalone)."
    exit 0
fi

echo "Starting $standalone"
exec "$standalone"
