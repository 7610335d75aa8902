# The two commands a newcomer needs:
#   make run    installs what is missing, builds, starts the viewer on a simulated controller
#   make test   installs what is missing, builds, runs every test
# PRESET=asan or PRESET=tsan runs the same under a sanitizer.
#   make fuzz   installs clang, builds the fuzz targets (preset fuzz) and runs each for
#               FUZZ_SECONDS seconds (default 60); FUZZ_TARGETS=NAME... runs some of them

PRESET ?= default
BUILD := build/$(PRESET)
ORVANTA := $(BUILD)/viewer/app/orvanta

.PHONY: all run test bench build bootstrap clean install fuzz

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

# Benchmarks report medians of five runs; the machines are shared and noisy.
bench: bootstrap
	@$(MAKE) --no-print-directory build PRESET=default
	build/default/bench/streaming_bench --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
	build/default/bench/render_bench --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
	build/default/bench/download_bench --benchmark_repetitions=5 --benchmark_display_aggregates_only=true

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

clean:
	rm -rf build
