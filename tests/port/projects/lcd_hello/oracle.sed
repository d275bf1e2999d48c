s/\?W/_W/g
