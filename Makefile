# Ferrovant: the two commands a newcomer needs.
#   make run   installs what is missing, builds the program, starts it on a demo environment
#   make test  installs what is missing, builds, runs every test
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# More cache entries for the configure step, e.g. CMAKE_ARGS=-DFV_LINE_TABLES_ONLY=ON (.ci/run).
CMAKE_ARGS ?=
# Most tests spend their time waiting (event loop timers, child processes, the
# loopback server), so ctest runs twice as many at once as there are cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
DEMO_DIR := $(abspath $(BUILD_DIR))/demo

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the program and what the demo runs: no test, no benchmark, no fuzz sub-build.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target Ferrovant demo_writer ferrovant-testserver
	@bash scripts/demo.sh "$(abspath $(BUILD_DIR))" "$(DEMO_DIR)"

# A failed run ends with the failed tests' output once more: CI shows only the log's tail.
test: build
	@cd $(BUILD_DIR) && { ctest --output-on-failure -j $(TEST_JOBS) --timeout 600 \
		|| { bash $(CURDIR)/scripts/failed-test-output.sh; exit 8; }; }

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	@rm -rf $(BUILD_DIR)
