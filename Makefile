BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Where `make run` runs the demo: a copy of examples/ with a settings folder of its own.
DEMO_DIR = $(BUILD_DIR)/demo

.PHONY: all deps configure build test format-check run clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

test: build format-check
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: build
	@rm -rf $(DEMO_DIR) && mkdir -p $(DEMO_DIR)/home
	@cp examples/Satisfaction.cod examples/Satisfaction.dat examples/Satisfaction.pro $(DEMO_DIR)/
	@results=$$(cd $(DEMO_DIR) && ORVALIS_HOME="$$PWD/home" ORVALIS_SECRET_STORE=file \
	    ../apps/orvalis-run Satisfaction.pro) && \
	  echo "Ran examples/Satisfaction.pro; the results document is $$results"

clean:
	@rm -rf $(BUILD_DIR)
