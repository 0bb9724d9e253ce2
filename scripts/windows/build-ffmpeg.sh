#!/usr/bin/env bash
# Builds FFmpeg for Windows (ffmpeg.exe, ffprobe.exe and the shared libraries the program loads
# to read streams) with Debian's MinGW-w64 cross compiler, from Debian's own source packages:
# ffmpeg, and lame, libogg, libvorbis and opus for the MP3, OGG and OPUS encoders, and zlib,
# linked in statically. Installs into the cache (scripts/windows/common.sh); about 20 minutes on 2 cores.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

prefix="$TW_WIN_CACHE/ffmpeg"
if tw_win_have_ffmpeg; then
    echo "FFmpeg for Windows is already in $prefix"
    exit 0
fi
tw_win_install_missing
tw_win_enable_sources ffmpeg

work="$TW_WIN_CACHE/work/ffmpeg"
deps="$work/deps"
# Built beside the cache's copy and put in its place at the end, so that the copy in use stays
# whole while this runs.
staging="$prefix.new"
rm -rf "$staging"
mkdir -p "$work" "$deps"
cd "$work"
jobs=$(nproc)
export CC=$TW_WIN_TRIPLE-gcc-posix CXX=$TW_WIN_TRIPLE-g++-posix
export AR=$TW_WIN_TRIPLE-ar RANLIB=$TW_WIN_TRIPLE-ranlib STRIP=$TW_WIN_TRIPLE-strip

# Unpacks a Debian source package's upstream tarball and answers the folder it made.
unpack() {
    local package=$1
    local tarball
    tarball=$(ls "${package}"_*.orig.tar.* 2>/dev/null | head -n 1 || true)
    if [ -z "$tarball" ]; then
        apt-get source --download-only "$package" >/dev/null
        tarball=$(ls "${package}"_*.orig.tar.* | head -n 1)
    fi
    local folder
    folder=$(tar -tf "$tarball" | head -n 1 | cut -d/ -f1)
    rm -rf "$folder"
    tar -xf "$tarball"
    echo "$folder"
}

# The codec libraries: static, so the FFmpeg DLLs carry them.
autotools_static() {
    local folder=$1
    shift
    (cd "$folder" && ./configure --host=$TW_WIN_TRIPLE --prefix="$deps" --enable-static \
        --disable-shared "$@" >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null)
}
autotools_static "$(unpack lame)" --disable-frontend --disable-decoder --disable-gtktest
autotools_static "$(unpack libogg)"
autotools_static "$(unpack libvorbis)" --with-ogg="$deps" --disable-examples --disable-docs
# Opus adds _FORTIFY_SOURCE unless it is set, and its checks would need libssp in every program
# that links it: set to 0 here.
autotools_static "$(unpack opus)" --disable-doc --disable-extra-programs --disable-asm \
    --disable-hardening CFLAGS="-O2 -D_FORTIFY_SOURCE=0"
# zlib (PNG pictures, compressed Matroska tracks and MP4 headers) from Debian's MinGW package,
# also linked in statically: alone in the first library folder, its static library wins over
# the import library of zlib1.dll.
cp "/usr/$TW_WIN_TRIPLE/lib/libz.a" "$deps/lib/"

# A small FFmpeg: every container, but only the codecs sound needs (every audio decoder worth
# having, the encoders of the profiles and of the tests' fixtures), the video codecs of cover
# pictures and test clips, the filters the program and common audio arguments use, and the
# lavfi source that tests make their clips with.
audio_decoders='pcm_*,adpcm_*,aac*,ac3*,eac3*,mp1*,mp2*,mp3*,opus,libopus,vorbis,flac,alac,wma*'
audio_decoders+=',truehd,mlp,dca,amr*,ape,wavpack,tta,atrac*,cook,ralf,sipr,qdm*,nellymoser,gsm*'
audio_decoders+=',g723_1,g729,dolby_e,mp4als,tak,shorten,dsd_*,dst,comfortnoise,sbc,aptx*,speex'
audio_decoders+=',ra_*,mace*,imc,on2avc,binkaudio*,smackaud,interplay_dpcm,xan_dpcm,sol_dpcm'
audio_encoders='pcm_*,aac,ac3,ac3_fixed,eac3,flac,alac,wmav1,wmav2,mp2,mp2fixed,libmp3lame'
audio_encoders+=',libvorbis,libopus,wavpack,truehd,mlp,dca'
picture_codecs='mjpeg,png,bmp,gif,mpeg4,rawvideo'
# Subtitles: only passed over, but files carry them and tests' fixtures are made with them.
subtitle_codecs='subrip,srt,ass,ssa,mov_text,webvtt'
filters='a*,volume,ebur128,loudnorm,sine,null,format,scale,testsrc,color,setpts,trim,pan'
filters+=',channelmap,channelsplit,join,highpass,lowpass,bandpass,equalizer,bass,treble'
filters+=',dynaudnorm,silenceremove,silencedetect,compand,firequalizer,superequalizer,earwax'
filters+=',stereotools,extrastereo,crystalizer,volumedetect,replaygain,showinfo,copy,fps'
filters+=',buffer,buffersink,hflip,vflip,transpose,scale2ref,testsrc2'

src=$(unpack ffmpeg)
cd "$src"
PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" ./configure --prefix="$staging" \
    --target-os=mingw32 --arch=x86_64 --cross-prefix=$TW_WIN_TRIPLE- --cc="$CC" --cxx="$CXX" \
    --pkg-config=pkg-config --pkg-config-flags=--static \
    --extra-cflags="-I$deps/include" --extra-ldflags="-L$deps/lib -static-libgcc" \
    --enable-shared --disable-static --disable-autodetect --enable-w32threads \
    --disable-doc --disable-ffplay --disable-network --disable-everything \
    --enable-protocol=file,pipe --enable-indev=lavfi --enable-demuxers --enable-muxers --enable-parsers --enable-bsfs \
    --enable-decoder="$audio_decoders,$picture_codecs,$subtitle_codecs" \
    --enable-encoder="$audio_encoders,$picture_codecs,$subtitle_codecs" \
    --enable-filter="$filters" \
    --enable-zlib --enable-libmp3lame --enable-libvorbis --enable-libopus >/dev/null
make -j"$jobs" >/dev/null
make install >/dev/null
cd "$work/.."
rm -rf "$work"
tw_win_ffmpeg_recipe >"$staging/.complete"
rm -rf "$prefix"
mv "$staging" "$prefix"
echo "FFmpeg for Windows installed in $prefix"
