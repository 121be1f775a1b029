# A thin front over CMake: `make` builds, `make test` runs every test, `make demo` shows the demo.
MAKEFLAGS += --no-print-directory

# `make install PREFIX=P` installs under P (DESTDIR, when set, in front of it).
PREFIX ?= /usr/local

.PHONY: all build test demo bench test-sanitize fuzz format clean deps install package

all: build

# As root this installs what is missing; anyone else gets the apt-get line to run.
deps:
	@bash .ci/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release

test: build
	@ctest --preset release

install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

package: build
	@cd build && cpack -G DEB

demo: build
	@bash tools/demo.sh

bench: build
	@bash bench/run.sh

test-sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize
	@ctest --preset sanitize

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz --target wax_reading_fuzz pac_reader_fuzz console_fuzz
	@bash fuzz/run.sh build-fuzz $${FUZZ_SECONDS:-60}

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build build-sanitize build-fuzz
