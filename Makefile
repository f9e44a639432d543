# make test            set up, build, run every test
# make run ARGS="…"    set up, build, run brendolax-cli with ARGS
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: test run setup build bench
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

run: build
	@./$(BUILD)/cli/brendolax-cli $(ARGS)

setup:
	@bash scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done
