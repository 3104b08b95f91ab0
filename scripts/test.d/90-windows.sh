#!/usr/bin/env bash
# The Windows product: both programs and the tests cross-built (warnings as errors), the
# x86_64 build proven under Wine, the release signed with test certificates and checked
# (signatures, bills of materials, checksums, the same bytes from a fresh clone:
# scripts/windows/release_check.sh), its installer packages installed, upgraded and
# removed under Wine (tests/windows/msi/run.sh), and the signed i686 programs, the ones
# that ship, proven under 32-bit Wine through qemu's user-mode emulation
# (scripts/windows/prove.sh), then their installer package there when time is left (in
# 64-bit Wine, as 64-bit Windows installs it, without the root).
#
# Last of the stages, so it knows how much of the run's time is left: without a cached
# x86_64 stack it builds one only when the whole run still ends within the budget;
# otherwise it builds and proves what needs no Qt (the checker and the core tests) and
# says on one line what it skipped. The i686 proof runs whole when the time allows, else
# without its two longest sections (display scaling and the configured machines), else its
# smoke part (the checker on examples/ and one unattended window run); without a cached
# i386 root and no time to build one, the i686 programs are built and not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/scripts/windows
builds=${RIGSCOUT_WINDOWS_BUILD:-$root/build/windows}
"$root/scripts/deps.sh" windows

budget=${RIGSCOUT_CI_BUDGET:-4800}                    # 80 minutes for the whole run
elapsed=$(($(date +%s) - ${RIGSCOUT_CI_START:-$(date +%s)}))
stack_cost=3000     # the x86_64 stack on a busy 2-core machine: about 50 minutes
product_cost=3000   # both Windows builds, the online build, the x86_64 proof and the release check: about 50 minutes
root_cost=2400      # the i386 root: debootstrap and Wine under emulation, 21 to 38 minutes on a busy machine
# The i686 proof under emulation: whole, without scaling and machines, smoke.
i686_proof_cost=${RIGSCOUT_I686_PROOF_COST:-2700}
i686_core_cost=1200
i686_smoke_cost=300
i686_msi_cost=300   # the installer package's test under emulated 32-bit Wine: 100 s on a quiet machine
have() { [ -f "$("$here/stack.sh" "$@")/stack.env" ]; }
left() { echo $((budget - ($(date +%s) - ${RIGSCOUT_CI_START:-$(date +%s)}))); }

prove_i686() {
  local t0=$SECONDS
  if ! "$here/i386root.sh" path >/dev/null && [ "$(left)" -ge $((root_cost + i686_smoke_cost)) ]; then
    echo "-- no i386 root cached; building it ($(($(left) / 60)) min of the run left)"
    "$here/i386root.sh" setup
  fi
  if ! "$here/i386root.sh" path >/dev/null; then
    echo "Windows stage: no i386 root cached (scripts/windows/i386root.sh setup builds it) and no time left" \
      "to build it; the i686 programs were built and not run"
  elif [ "$(left)" -ge "$i686_proof_cost" ]; then
    "$here/prove.sh" i686
  elif [ "$(left)" -ge "$i686_core_cost" ]; then
    "$here/prove.sh" i686 --only tests probes exports mocks checker deploy online log
    echo "Windows stage: $(($(left) / 60)) min of the run left, too few for the whole i686 proof" \
      "(about $((i686_proof_cost / 60)) min); left out its display scaling and configured machines"
  else
    "$here/prove.sh" i686 --only exports smoke
    echo "Windows stage: $(($(left) / 60)) min of the run left, too few for the whole i686 proof" \
      "(about $((i686_proof_cost / 60)) min); ran its smoke part: the checker on examples/ and one unattended window run"
  fi
  echo "-- i686 proof: $((SECONDS - t0)) s"
}

if ! have --path x86_64 && [ $((elapsed + stack_cost + product_cost)) -le "$budget" ]; then
  echo "-- no x86_64 stack cached; building it ($((elapsed / 60)) min into the run)"
  "$here/stack.sh" x86_64
fi

# The bills of materials against the official schema, from made-up and real inputs.
"$root/tests/sbom/run.sh"

if have --path x86_64; then
  "$here/build.sh" x86_64
  "$here/prove.sh"
  if have --path i686; then
    "$here/build.sh" i686
    "$root/tests/windows/signing/run.sh" "$builds"/{x86_64,i686}/app/{rigscout,rigscoutgui}.exe
    "$here/release_check.sh"
    # The release's installer packages as administrators deploy them.
    "$root/tests/windows/msi/run.sh" x86_64
    # The i686 programs as they ship: signed.
    RIGSCOUT_PROGRAMS=$builds/release/i686 prove_i686
    # Under emulated 32-bit Wine when the root is there, else as 64-bit Windows installs it.
    if ! "$here/i386root.sh" path >/dev/null || [ "$(left)" -ge "$i686_msi_cost" ]; then
      "$root/tests/windows/msi/run.sh" i686
    else
      echo "Windows stage: $(($(left) / 60)) min of the run left, too few for the i686 installer package" \
        "under emulation (about $((i686_msi_cost / 60)) min)"
    fi
  else
    "$here/stack.sh" --core i686
    "$here/build.sh" --core i686
    echo "Windows stage: no i686 stack cached (scripts/windows.sh deps builds it);" \
      "built the i686 checker and core tests only, and no zips"
  fi
else
  "$here/stack.sh" --core x86_64
  "$here/build.sh" --core x86_64
  "$root/tests/windows/signing/run.sh" "$builds/x86_64-core/app/rigscout.exe"
  "$here/prove.sh" --core
  echo "Windows stage: no x86_64 stack cached and no time left to build it ($((elapsed / 60)) min into the run);" \
    "proved the checker and the core tests only; skipped the window program, the network and interface tests," \
    "the online run, the i686 build and the zips"
fi

# What makes a release trustworthy, over releases made here from the checker just built:
# signing only clean release builds, SHA256SUMS, provenance, manifests, verify-release.sh.
"$root/tests/windows/release/run.sh" "$builds"
