# The two commands a newcomer needs:
#   make run    installs what is missing, builds, starts the viewer on a simulated controller
#   make test   installs what is missing, builds, runs every test
# and, for the updater, `make run-updater`.
# PRESET=asan or PRESET=tsan runs the same under a sanitizer.
# `make package` builds the Debian package from the default preset's build; `make package-test`
# checks it with lintian, installs it (as root), tries it and removes it again.
#   make test-vm  both programs against the simulated controller run as a real HID device
#               (irtouch-uhid on /dev/uhid), inside Debian's kernel under qemu
#   make fuzz   installs clang, builds the fuzz targets (preset fuzz) and runs each for
#               FUZZ_SECONDS seconds (default 60); FUZZ_TARGETS=NAME... runs some of them

PRESET ?= default
BUILD := build/$(PRESET)
ORVANTA := $(BUILD)/viewer/app/orvanta
KESTRUNE := $(BUILD)/updater/app/kestrune
SAMPLE_FIRMWARE := $(BUILD)/sample-firmware.rom

.PHONY: all run run-updater test test-vm bench build bootstrap clean install package package-test fuzz \
	windows test-windows package-windows

all: build

bootstrap:
	@scripts/bootstrap

$(BUILD)/build.ninja: | bootstrap
	cmake --preset $(PRESET)

build: bootstrap $(BUILD)/build.ninja
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET) -j2 --output-on-failure

# The window needs a display. Without one, `make run` still shows that the viewer works: it
# streams from the simulated controller without a window and keeps the last picture.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
		echo "$(ORVANTA) --simulate"; \
		$(ORVANTA) --simulate; \
	else \
		echo "No display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset): streaming 100 frames without a window"; \
		echo "$(ORVANTA) --simulate --frames 100 --snapshot orvanta-snapshot.png"; \
		$(ORVANTA) --simulate --frames 100 --snapshot orvanta-snapshot.png; \
	fi

# The updater on a simulated controller in normal mode, with a sample firmware file already
# chosen whose ids are those the controller takes in download mode: press Connect, then Download.
# Without a display the same update runs from the command line.
run-updater: build
	$(BUILD)/updater/app/kestrune-sample-firmware $(SAMPLE_FIRMWARE)
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
		echo "$(KESTRUNE) --simulate --file $(SAMPLE_FIRMWARE)"; \
		$(KESTRUNE) --simulate --file $(SAMPLE_FIRMWARE); \
	else \
		echo "No display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset): updating the simulated controller from the command line"; \
		echo "$(KESTRUNE) --simulate --download $(SAMPLE_FIRMWARE)"; \
		$(KESTRUNE) --simulate --download $(SAMPLE_FIRMWARE); \
	fi

# Both programs, without --simulate, against irtouch-uhid's simulated controller as a real HID
# device, inside Debian's own kernel under qemu with software emulation (no /dev/kvm, no root).
# The kernel package and busybox are fetched with apt-get download (never installed here) and kept
# outside the clone in ~/.cache/irtouch/vm-packages; the initramfs is kept in build/vm.
# tests/vm/run_vm_test.sh says what it checks.
# Only the programs the guest runs are built, always with the default preset.
VM_PROGRAMS := orvanta kestrune kestrune-sample-firmware irtouch-uhid hidraw-probe
test-vm:
	@scripts/bootstrap vm
	@[ -f build/default/build.ninja ] || cmake --preset default
	cmake --build --preset default --target $(VM_PROGRAMS)
	tests/vm/run_vm_test.sh build/default build/vm

# Benchmarks report medians of five runs; the machines are shared and noisy.
# window_cpu then streams into the viewer's window for WINDOW_SECONDS per case (1920x1080 at
# scale 1, 3840x2160 at scale 2) on the offscreen platform and prints the processor time per
# thread, frames per second and paints, once; bench/window_cpu.cpp says how to read it.
# WINDOW_CPU_FLAGS=--x11 runs it on the X server in DISPLAY.
# follow_latency streams `orvanta --record -` into the following window through a pipe for
# FOLLOW_MINUTES, then through ssh to an sshd it starts on loopback for FOLLOW_SECONDS, then
# replays what came; bench/follow_latency.cpp says what it measures.
WINDOW_SECONDS ?= 20
FOLLOW_MINUTES ?= 10
FOLLOW_SECONDS ?= 60
bench: bootstrap
	@scripts/bootstrap bench
	@$(MAKE) --no-print-directory build PRESET=default
	build/default/bench/streaming_bench --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
	build/default/bench/render_bench --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
	build/default/bench/download_bench --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
	build/default/bench/recording_bench --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
	build/default/bench/fleet_bench --benchmark_repetitions=3 --benchmark_display_aggregates_only=true
	build/default/bench/window_cpu --seconds $(WINDOW_SECONDS) $(WINDOW_CPU_FLAGS)
	build/default/bench/station_bench
	build/default/bench/follow_latency --orvanta build/default/viewer/app/orvanta --minutes $(FOLLOW_MINUTES) --seconds $(FOLLOW_SECONDS)

# The fuzz targets have a build of their own: clang, libFuzzer and both sanitizers. scripts/fuzz
# says how the corpora are used and what a run prints.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/bootstrap fuzz
	@[ -f build/fuzz/build.ninja ] || cmake --preset fuzz
	cmake --build --preset fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz

# Installs what `make build` built, with the udev rule, desktop entry and icon. Build first as
# yourself, then `sudo make install`; PREFIX=/usr puts the udev rule where every udev reads it.
PREFIX ?= /usr/local
install:
	cmake --install build/default --prefix $(PREFIX)

# The package is always built from the default preset: a sanitizer build is no build to ship.
# CPack strips the programs, runs dpkg-shlibdeps (dpkg-dev) on them, which reads them with
# `file`, and writes build/default/irtouch-tools_<version>_<architecture>.deb. It runs through
# packaging/make_deb.sh, which dates every file in the package with the last commit's time
# (SOURCE_DATE_EPOCH) and pins the umask, so that the same commit gives the same bytes.
package:
	@scripts/bootstrap package
	@$(MAKE) --no-print-directory build PRESET=default
	packaging/make_deb.sh build/default

# Takes the package `make package` built, builds nothing. It installs the package on this
# machine and removes it again, so it runs only as root and is skipped otherwise. It also makes
# the package once more with CPack from the same build and compares the two (some seconds).
package-test:
	@scripts/bootstrap package
	tests/packaging/check_debian_package.sh build/default

# Windows: both programs built for Windows x64 with mingw-w64, against a Qt built once from
# Debian's qt6-base source and kept in ~/.cache/irtouch (scripts/windows-qt: about half an hour
# the first time, nothing after). The icons are drawn on the host, where Qt Svg is.
WINDOWS_ICONS := build/windows-icons
windows:
	@scripts/bootstrap windows
	@scripts/windows-qt >/dev/null
	@test -f build/default/build.ninja || cmake --preset default >/dev/null
	cmake --build build/default --target irtouch-render-icons
	scripts/windows-icons build/default/updater/app/irtouch-render-icons $(WINDOWS_ICONS)
	qt=$$(scripts/windows-qt --find) && cmake --preset windows -DIRTOUCH_WINDOWS_QT=$$qt \
		-DCMAKE_PREFIX_PATH=$$qt -DIRTOUCH_ICON_FOLDER=$(CURDIR)/$(WINDOWS_ICONS) >/dev/null
	cmake --build --preset windows

# The portable suite under wine, each test program run through scripts/wine-run, on a virtual X
# display: wine draws the system's own windows on X, and its first program decides for all that
# share its prefix whether there is a display at all.
test-windows: windows
	xvfb-run -a ctest --preset windows -j2

# The Windows package of that build: a zip and an NSIS installer in build/windows/package
# (scripts/windows-package says what they hold).
package-windows: windows
	scripts/windows-package build/windows build/windows/package

clean:
	rm -rf build
