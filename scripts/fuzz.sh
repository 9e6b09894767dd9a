#!/usr/bin/env bash
# Fuzzes one target for a bounded time: scripts/fuzz.sh <target> [seconds] [libFuzzer options...]
#   <target>: a name of build-fuzz/fuzz-targets.txt (tinctor, shader, archive, compression,
#   serialized_file, json, mesh, texture2d, image_decode, texture_classes, input_state, hid_report,
#   video_capture, crunch, camera, light_probes, animation_clip, animation_component, avatar, controller_constant, animator_controller, animator, clip_sampling, physics_classes, physics2d_classes, particle_system, navmesh_tile, font, wav, fsb5, fsb_vorbis, ogg, tracker, asset_bundle_object, asset_bundle, asset_bundle_manifest, qnet_datagram, web_headers, cloud_block, connect_config, terrain_heightmap, terrain_details, terrain_speedtree_wind, legacy_bitstream, peer_datagram, dxgi_profiles, legacy_messages, lightmap_settings, gi_data, audio_mixer, procedural_package, legacy_particles, procedural_cache_file, vrpn_stream) or fuzz_<name>;
#   seconds: default 60.
# Builds build-fuzz with clang, libFuzzer and AddressSanitizer + UndefinedBehaviorSanitizer, then
# runs the target on a scratch copy of its checked-in corpus (build-fuzz/corpus/<target>), so new
# inputs never touch the tree. Inputs that crash land in build-fuzz/crashes/<target>/: once the
# reader is mended, copy each into the corpus folder as a regression case (CI replays them all).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { sed -n '2,3p' "$0"; exit 2; }
name=${1#fuzz_}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
dir=build-fuzz
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DQORVA_FUZZ=ON -DQORVA_SANITIZE=address,undefined \
    -DQORVA_BUILD_BENCHMARKS=OFF -DQORVA_UNITY_BUILD=ON -DQORVA_DEBUG_INFO=lines >/dev/null
fi
cmake --build "$dir" -j "$jobs" --target "fuzz_$name"
corpus=$(awk -v t="fuzz_$name" '$1 == t { print $2 }' "$dir/fuzz-targets.txt")
[ -n "$corpus" ] || { echo "no fuzz target fuzz_$name"; exit 2; }
work="$dir/corpus/$name"
crashes="$dir/crashes/$name"
mkdir -p "$work" "$crashes"
cp -n "$corpus"/* "$work"/ 2>/dev/null || true
# Leaks are findings too (an input that leaks on every read exhausts a long-running player); the
# system Mono and Mesa blocks are suppressed as in the tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1 halt_on_error=1}"
exec "$dir/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$crashes/" -print_final_stats=1 "$@" "$work"
