# The compression library, built from Debian's source package that scripts/install-deps.sh
# unpacks under build/deps. Only the parts in use are built: the decoder for the program
# (every setup carries it), the encoder beside it for the command-line compiler and the tests.
# No legacy formats, no assembly (the Windows targets have none either).
set(KOLVANE_ZSTD_DIR "${PROJECT_SOURCE_DIR}/build/deps/libzstd-1.5.4+dfsg2"
    CACHE PATH "The unpacked source of the compression library")
set(zstd_lib "${KOLVANE_ZSTD_DIR}/lib")
if(NOT EXISTS "${zstd_lib}/zstd.h")
    message(FATAL_ERROR "No compression library source in ${KOLVANE_ZSTD_DIR}: run scripts/install-deps.sh")
endif()

function(kolvane_zstd_library name)
    list(TRANSFORM ARGN PREPEND "${zstd_lib}/")
    add_library(${name} STATIC ${zstd_lib}/common/entropy_common.c ${zstd_lib}/common/error_private.c
                ${zstd_lib}/common/fse_decompress.c ${zstd_lib}/common/xxhash.c
                ${zstd_lib}/common/zstd_common.c ${ARGN})
    target_include_directories(${name} SYSTEM PUBLIC ${zstd_lib})
    target_compile_definitions(${name} PRIVATE ZSTD_DISABLE_ASM ZSTD_LEGACY_SUPPORT=0)
    # Its own code, fuzzed upstream: built for speed (the program is otherwise built for
    # size), without the sanitizers' cost and without our warning flags.
    target_compile_options(${name} PRIVATE -O3 -w)
    if(KOLVANE_SANITIZE)
        target_compile_options(${name} PRIVATE -fno-sanitize=all)
    endif()
endfunction()

kolvane_zstd_library(kolvane_zstd_decoder decompress/huf_decompress.c decompress/zstd_ddict.c
                     decompress/zstd_decompress.c decompress/zstd_decompress_block.c)
# Every setup carries the decoder, and its writes are what take the time of an installation:
# one way of decoding each part instead of a second one tuned per processor (a quarter of the
# decoder's size), and no error texts, which the program never shows.
target_compile_definitions(kolvane_zstd_decoder PRIVATE DYNAMIC_BMI2=0 HUF_FORCE_DECOMPRESS_X1
                           ZSTD_STRIP_ERROR_STRINGS)
if(NOT WIN32)
    # The encoder works on every core: the strongest levels take minutes over a large project.
    kolvane_zstd_library(kolvane_zstd_encoder common/pool.c common/threading.c
                         compress/fse_compress.c compress/hist.c
                         compress/huf_compress.c compress/zstd_compress.c
                         compress/zstd_compress_literals.c compress/zstd_compress_sequences.c
                         compress/zstd_compress_superblock.c compress/zstd_double_fast.c
                         compress/zstd_fast.c compress/zstd_lazy.c compress/zstd_ldm.c
                         compress/zstd_opt.c compress/zstdmt_compress.c)
    find_package(Threads REQUIRED)
    target_compile_definitions(kolvane_zstd_encoder PRIVATE ZSTD_MULTITHREAD)
    target_link_libraries(kolvane_zstd_encoder PUBLIC Threads::Threads)
endif()
