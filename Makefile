# make test            set up, check the format, build, run every test
# make format          format every source with .clang-format
# make run ARGS="…"    set up, build brendolax-cli alone, run it with ARGS
# make fake-service    set up, build the fake of the service alone, run it at port 8383
# make sanitize        every test under AddressSanitizer + UBSan, built in build-asan/
# make tsan            the tests of the threaded packages under ThreadSanitizer, build-tsan/
# make fuzz            the fuzz targets under afl++, FUZZ_SECONDS each, built in build-fuzz/
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: test run fake-service setup configure format format-check build bench sanitize tsan fuzz
test: format-check build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

run: configure
	@cmake --build $(BUILD) -j$(JOBS) --target brendolax-cli
	@./$(BUILD)/cli/brendolax-cli $(ARGS)

# The LOCAL environment's address is port 8383 of this machine.
fake-service: configure
	@cmake --build $(BUILD) -j$(JOBS) --target bx-fake-service
	@./$(BUILD)/cli/bx-fake-service 8383

setup:
	@bash scripts/setup

format: setup
	@bash scripts/format

# Fails before the build, naming every source that differs from .clang-format.
format-check: setup
	@bash scripts/format --check

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

# Sanitizer builds: -O1 keeps the tests quick, frame pointers keep the reports' stacks
# whole. The suppressions in sanitizers/ name the uninstrumented libraries they cover.
SAN_CONFIG = -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	-DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g"
ASAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
# The prebuilt libprotobuf was built without TSan, and its map fields gain two members when
# __SANITIZE_THREAD__ is set: the macro is dropped so our code keeps the library's layout,
# and libstdc++ is still told that TSan is on.
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer -U__SANITIZE_THREAD__ -D_GLIBCXX_TSAN=1
# Accesses made inside uninstrumented libraries (libvips, libpng, zlib, fontconfig…) are not
# checked: TSan cannot see their own locking, and matching each of their reports against
# the suppressions made the image tests a thousand times slower.
TSAN_OPTIONS = suppressions=$(CURDIR)/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1
# Packages whose code or tests start threads; cli's end-to-end tests run brendolax-cli itself,
# built under the same sanitizer.
TSAN_PACKAGES = base worker utils exec logging crash api db cache platform media_cache geocoding search face ml viewmodels screens sync upload webservice account app intake library sharing facade host cli

sanitize: setup
	@cmake -S . -B build-asan $(SAN_CONFIG) -DBX_FUZZ=ON \
		-DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)" -DCMAKE_C_FLAGS="$(ASAN_FLAGS)" >/dev/null
	@cmake --build build-asan -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:strict_init_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1 \
	ctest --test-dir build-asan --output-on-failure -j$(JOBS)

tsan: setup
	@cmake -S . -B build-tsan $(SAN_CONFIG) \
		-DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" -DCMAKE_C_FLAGS="$(TSAN_FLAGS)" >/dev/null
	@cmake --build build-tsan -j$(JOBS) --target $(addsuffix _test,$(TSAN_PACKAGES))
	TSAN_OPTIONS=$(TSAN_OPTIONS) \
	ctest --test-dir build-tsan --output-on-failure -j$(JOBS) \
		-L '^($(subst $(eval) ,|,$(strip $(TSAN_PACKAGES))))$$'

FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz: setup
	FUZZ_JOBS=$(FUZZ_JOBS) JOBS=$(JOBS) bash fuzz/run $(FUZZ_SECONDS)
