#!/usr/bin/env bash
# Draws the window's pictures with ImageMagick: each at four times its size, then scaled down
# for smooth edges. Run from this folder after changing a picture; the PNGs are kept in git.
set -euo pipefail

draw() { # name size drawing...
    local name=$1 size=$2
    shift 2
    local big=$((size * 4))
    convert -size "${big}x${big}" xc:none "$@" -resize "${size}x${size}" -strip "PNG32:$name.png"
}

chip() { # name colour
    draw "$1" 16 -stroke '#333333' -strokewidth 3 \
        -draw "line 16,4 16,12" -draw "line 32,4 32,12" -draw "line 48,4 48,12" \
        -draw "line 16,52 16,60" -draw "line 32,52 32,60" -draw "line 48,52 48,60" \
        -draw "line 4,16 12,16" -draw "line 4,32 12,32" -draw "line 4,48 12,48" \
        -draw "line 52,16 60,16" -draw "line 52,32 60,32" -draw "line 52,48 60,48" \
        -fill "$2" -strokewidth 3 -draw "roundrectangle 12,12 52,52 6,6" \
        -fill '#ffffff' -stroke none -draw "rectangle 24,24 40,40"
}

draw folder 16 -fill '#e8b83a' -stroke '#9a6f10' -strokewidth 3 \
    -draw "polygon 4,14 24,14 30,20 60,20 60,54 4,54" \
    -fill '#f6d776' -draw "polygon 4,26 60,26 60,54 4,54"
chip cpu-1 '#3a6fd8'
chip cpu-2 '#2f9e44'
chip cpu-3 '#e8590c'
chip cpu-4 '#8e44ad'
draw cpu-auto 16 -stroke '#333333' -strokewidth 3 -fill '#b0b0b0' \
    -draw "roundrectangle 12,12 52,52 6,6" -stroke none \
    -fill '#3a6fd8' -draw "rectangle 18,18 31,31" -fill '#2f9e44' -draw "rectangle 33,18 46,31" \
    -fill '#e8590c' -draw "rectangle 18,33 31,46" -fill '#8e44ad' -draw "rectangle 33,33 46,46"
draw run 16 -fill '#2f9e44' -stroke '#1b5e27' -strokewidth 3 -draw "polygon 4,10 30,32 4,54" \
    -fill '#c92a2a' -stroke '#7a1111' -draw "rectangle 36,14 60,50"
draw hide 16 -fill '#3a6fd8' -stroke '#1d3f85' -strokewidth 3 \
    -draw "polygon 22,4 42,4 42,24 54,24 32,44 10,24 22,24" \
    -fill '#555555' -stroke none -draw "rectangle 6,52 58,60"
draw volumetra 32 -fill '#1f3a93' -stroke none -draw "roundrectangle 4,4 124,124 20,20" \
    -fill '#ffffff' -draw "rectangle 24,72 44,104" -draw "rectangle 54,44 74,104" \
    -draw "rectangle 84,24 104,104" -fill '#f6d776' -draw "rectangle 20,108 108,114"
