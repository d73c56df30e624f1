# Thin wrapper over CMake: everything is built into build/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo bench clean deps

all: build

deps:
	@sh tools/ensure-deps.sh

$(BUILD)/Makefile: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@sh tools/demo.sh $(BUILD)/laygps

# Times the two fix-search paths (the re-read path takes minutes: run it in the background).
bench: build
	$(BUILD)/bench $(BUILD)/laygps_paths

clean:
	rm -rf $(BUILD)
