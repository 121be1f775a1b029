# A thin front over CMake: `make` builds the programs, `make test` builds and runs every test,
# `make demo` shows the demo.
MAKEFLAGS += --no-print-directory

# `make install PREFIX=P` installs under P (DESTDIR, when set, in front of it); `make uninstall`
# with the same PREFIX and DESTDIR removes what it installed.
PREFIX ?= /usr/local

.PHONY: all build build-tests test demo bench test-sanitize fuzz format clean deps deps-test \
  install uninstall package

all: build

# As root these install the Debian packages that are missing; anyone else gets the line to run.
# Building the programs needs fewer than testing them. Standard input is left to the programs
# (`printf '\033OP' | make demo`).
deps:
	@bash .ci/install-deps build </dev/null
deps-test:
	@bash .ci/install-deps test </dev/null

# The programs alone. build/ is configured with the tests wherever GoogleTest and Google Benchmark
# are installed, but only `make test` and `make bench` build them.
build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset programs

build-tests: deps-test
	@cmake --preset release -DBUILD_TESTING=ON >/dev/null
	@cmake --build --preset release

test: build-tests
	@bash tests/run_ctest.sh release build

install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(abspath $(PREFIX))"

# The files are learnt from an install of this build into a scratch folder: nothing is removed that
# this install does not put there.
uninstall: build
	@DESTDIR="$(DESTDIR)" bash packaging/uninstall.sh build "$(abspath $(PREFIX))"

# The package is built as a distribution builds it, in a folder of its own: with the flags of the
# environment (CXXFLAGS, CPPFLAGS, LDFLAGS, taken at its first configure), and a warning of a newer
# compiler stays a warning. CPack gives the archive's members the modes of the umask.
package: deps
	@cmake --preset package >/dev/null
	@cmake --build --preset package
	@cd build-package && umask 022 && cpack -G DEB

demo: build
	@bash tools/demo.sh

bench: deps-test
	@cmake --preset release -DBUILD_TESTING=ON >/dev/null
	@cmake --build --preset programs
	@bash bench/run.sh

test-sanitize: deps-test
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize
	@bash tests/run_ctest.sh sanitize build-sanitize

fuzz: deps-test
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz --target wax_reading_fuzz pac_reader_fuzz console_fuzz
	@bash fuzz/run.sh build-fuzz $${FUZZ_SECONDS:-60}

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build build-package build-sanitize build-fuzz
