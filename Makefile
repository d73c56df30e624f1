# Thin wrapper over CMake: everything is built into build/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# No "Entering directory" lines from the makes that CMake's build runs.
MAKEFLAGS += --no-print-directory

.PHONY: all build test sanitize fuzz fuzz-build fuzz-replay demo demo-map bench clean deps windows test-windows \
        install package package-windows source

FUZZ_SECONDS ?= 60
FUZZ_TARGETS = number_scan position_reader layer_reader whole_run survey_reader gnss_reader log_blocks pos_run


all: build

# What building the programs needs: the compiler, CMake and make.
deps:
	@sh tools/ensure-deps.sh build

$(BUILD)/Makefile: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# The CTest suite, in a build folder configured with the tests required (tools/test.sh, the
# README's second command).
test:
	@sh tools/test.sh $(BUILD) $(JOBS)

# The whole test suite again in an AddressSanitizer + UndefinedBehaviorSanitizer build.
sanitize:
	@sh tools/ensure-deps.sh build test
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAYGPS_SANITIZE=ON -DLAYGPS_REQUIRE_TESTS=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure --no-tests=error -j $(JOBS)

# libFuzzer targets (clang): every target fuzzes for FUZZ_SECONDS, then the corpora are replayed.
# laygps-pos's passes (pos_run) get 5 s an input, so that a loop that walks a gap shows at once.
fuzz-build:
	@sh tools/ensure-deps.sh build fuzz
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DLAYGPS_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)

fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/found/$$t; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  build-fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=$$(case $$t in pos_run) echo 5;; *) echo 60;; esac) -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/ build-fuzz/found/$$t fuzz/corpus/$$t 2>&1 | grep -E '^(stat::number_of_executed_units|#[0-9]+ +DONE)|ERROR|SUMMARY' || true; \
	  test -z "$$(ls build-fuzz/crash-* build-fuzz/timeout-* build-fuzz/oom-* 2>/dev/null)" || { echo "finding in $$t"; exit 1; }; \
	done
	@$(MAKE) --no-print-directory fuzz-replay

# Replays every corpus input once: a regression fails.
fuzz-replay: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  build-fuzz/fuzz_$$t -runs=0 fuzz/corpus/$$t >build-fuzz/replay-$$t.txt 2>&1 || { cat build-fuzz/replay-$$t.txt; exit 1; }; \
	  echo "replayed $$t: $$(ls fuzz/corpus/$$t | wc -l) inputs"; \
	done

# The Windows executable, cross-built with MinGW-w64: build-win/laygps.exe, needing no DLL beyond
# Windows' own.
windows:
	@sh tools/ensure-deps.sh build windows
	cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-win -j $(JOBS)
	@sh tools/check-windows-dlls.sh build-win/laygps.exe
	@sh tools/check-windows-dlls.sh build-win/laygps-mappa.exe
	@sh tools/check-windows-dlls.sh build-win/laygps-pos.exe

# The Windows unit tests, the end-to-end tests, the bad-input table and the comparison with the
# Linux converter, all under Wine.
test-windows: windows
	@sh tools/test.sh --build-only $(BUILD) $(JOBS)
	@sh tools/test-windows.sh $(BUILD) build-win $(JOBS)

# Installs under PREFIX (default /usr/local), below DESTDIR when given.
PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package build/laygps_VERSION_amd64.deb, checked with lintian, and its program tried
# on the demo survey.
package: build
	@sh tools/ensure-deps.sh build package
	cd $(BUILD) && cpack -G DEB
	@sh tools/test-package.sh $(BUILD)

# The release's source archive, $(BUILD)/laygps-VERSION.tar.gz: the tree without its build folders.
source: build
	cd $(BUILD) && cpack --config CPackSourceConfig.cmake >/dev/null
	@ls $(BUILD)/laygps-*.tar.gz

# The zip for Windows users, build-win/laygps-VERSION-win64.zip, unzipped and tried under Wine.
package-windows: windows build
	@sh tools/ensure-deps.sh build package windows
	cd build-win && cpack -G ZIP
	@sh tools/test-package-windows.sh $(BUILD) build-win

# The demo prints the build's warnings and errors, if any, and its result: nothing of the build's
# progress.
demo:
	@sh tools/demo.sh $(BUILD)

# Times the two fix-search paths (the re-read path takes minutes: run it in the background), and
# the conversion against its bytes: terminal against pipe, system calls, cat, a 300 MB line.
# laygps-pos: the projection's cost per record and the whole run's beside 9f18342's (its
# laygps-pos, and tools/bench_utm.cpp built against its projection), and the whole run beside
# gpsbabel's. The layers' surfaces: the triangulation of up to a million points against n log n,
# and the million points' grid.
POS_EARLIER = 9f18342
bench: build
	@sh tools/ensure-deps.sh build bench
	$(BUILD)/bench $(BUILD)/laygps_paths
	@sh tools/build-earlier-mappa.sh $(POS_EARLIER) $(BUILD)/pos-$(POS_EARLIER) laygps-pos || true
	@sh tools/build-earlier-utm.sh $(POS_EARLIER) $(BUILD)/pos-$(POS_EARLIER) || true
	$(BUILD)/bench_pos $(BUILD)/laygps-pos $(BUILD)/bench-pos --utm $(BUILD)/bench_utm \
	  --earlier $(POS_EARLIER) $(BUILD)/pos-$(POS_EARLIER)/laygps-pos $(BUILD)/pos-$(POS_EARLIER)/bench_utm
	@sh tools/build-earlier-mappa.sh 61ba538 $(BUILD)/mappa-61ba538
	$(BUILD)/bench_mappa $(BUILD)/laygps-mappa $(BUILD)/mappa-61ba538/laygps-mappa $(BUILD)/bench-mappa \
	  --site $(BUILD)/laygps $(BUILD)/laygps-pos
	@sh tools/build-earlier-mappa.sh 61ba538 $(BUILD)/laygps-61ba538 laygps
	$(BUILD)/bench_converter $(BUILD)/laygps $(BUILD)/laygps-61ba538/laygps $(BUILD)/survey_gen $(BUILD)/bench-converter
	$(BUILD)/bench_surface

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-win

# The picture of the demo's map for the README and the packages: doc/demo-map.png, the demo's page
# as headless Chromium draws it. A document, not a test.
demo-map: demo
	@cmake --build $(BUILD) -j $(JOBS) --target laygps-mappa >/dev/null
	@$(BUILD)/laygps-mappa demo-out/survey demo-out/survey >/dev/null
	@sh tools/page-picture.sh demo-out/survey.html doc/demo-map.png
