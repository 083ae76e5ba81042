# --- Shared by the server script and the login script ----------------------

sub StorageFolder {
    my $folder = $prefix;
    $folder = ScriptFolder() . "/$folder" unless $folder =~ m{^/} || $folder =~ /^[A-Za-z]:/;
    $folder .= '/' unless $folder =~ m{[/\\]$};
    return $folder;
}

# The folder this script runs from: FindBin's once the script has loaded it;
# before that (the login script's first part) the folder of the path it was
# run by, under which the system finds the same files.
sub ScriptFolder {
    return $FindBin::Bin if defined $FindBin::Bin;
    return $0 =~ m{^(.*)[/\\]} ? ($1 eq '' ? '/' : $1) : '.';
}

# The folder the survey's pages are read from: the page folder written in
# (from this script's folder), else the server's document root with the web
# folder's path; '' when neither can be told.
sub PageFolder {
    my $folder = $page_folder;
    if ($folder eq '') {
        my $root = $ENV{'DOCUMENT_ROOT'} || '';
        return '' if $root eq '';
        my ($path) = $web_folder_url =~ m{^[A-Za-z]+://[^/]*(/.*)?$};
        $path = '/' unless defined $path && $path ne '';
        $folder = $root . $path;
    } elsif ($folder !~ m{^/} && $folder !~ /^[A-Za-z]:/) {
        $folder = "$FindBin::Bin/$folder";
    }
    $folder .= '/' unless $folder =~ m{[/\\]$};
    return $folder;
}

# The referer's host is the survey's domain (or a host under it); with no
# domain written in, the host of the survey's web folder.
sub FromSurveySite {
    my ($referer) = @_;
    my $want = lc $domain;
    ($want) = lc($web_folder_url) =~ m{^[a-z][a-z0-9+.-]*://([^/?#]*)} if $want eq '' || $want eq '[domain]';
    return 0 unless defined $want && $want ne '';
    $want =~ s/^.*\@//;
    $want =~ s/:\d*$// unless $want =~ /^\[/ && $want !~ /\]:/;
    $want =~ s/\.$//;
    my ($host) = $referer =~ m{^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*)};
    return 0 unless defined $host;
    $host = lc $host;
    $host =~ s/^.*\@//;
    if ($host =~ /^(\[[^\]]*\])/) { $host = $1; } else { $host =~ s/:\d*$//; }
    $host =~ s/\.$//;
    return 0 if $host eq '';
    return $host eq $want
      || ($want =~ /[a-z]/ && length($host) > length($want) + 1 && substr($host, -length($want) - 1) eq ".$want");
}

# The token of a respondent ID: an HMAC of the ID under the survey's login
# key ('' when the key or Digest::SHA is missing, so nobody gets in).
sub LoginToken {
    my ($id) = @_;
    return '' unless $login_key =~ /^[0-9a-f]{32,}$/ && eval { require Digest::SHA; 1 };
    return Digest::SHA::hmac_sha256_hex($id, $login_key);
}

sub NewId {
    my $bytes = '';
    if (open(my $r, '<', '/dev/urandom')) { binmode $r; read($r, $bytes, 15); close $r; }
    my @chars = ('A' .. 'Z', '0' .. '9');
    my $id = '';
    for my $i (0 .. 14) {
        my $b = length($bytes) > $i ? ord(substr($bytes, $i, 1)) : int(rand(256)) ^ (($$ + time) & 255);
        $id .= $chars[$b % 36];
    }
    return $id;
}

# A text for a page or a double- or single-quoted attribute.
sub Html {
    my ($t) = @_;
    $t = '' unless defined $t;
    $t =~ s/&/&amp;/g;
    $t =~ s/</&lt;/g;
    $t =~ s/>/&gt;/g;
    $t =~ s/"/&quot;/g;
    $t =~ s/'/&#39;/g;
    return $t;
}

# The key an address is counted by: an IPv4 address itself, an IPv6 address
# by its network (its first 64 bits), since one client may hold them all.
sub AddressKey {
    my ($ip) = @_;
    $ip = '' unless defined $ip;
    return $ip unless $ip =~ /:/;
    my $v6 = lc $ip;
    $v6 =~ s/%.*$//;
    return $1 if $v6 =~ /^::ffff:(\d+\.\d+\.\d+\.\d+)$/;
    my ($front, $back) = split /::/, $v6, 2;
    my @front = grep { $_ ne '' } split /:/, $front // '';
    my @back = defined $back ? grep { $_ ne '' } split(/:/, $back) : ();
    # An embedded IPv4 tail stands for two groups.
    foreach my $part (\@front, \@back) {
        if (@$part && $part->[-1] =~ /^(\d+)\.(\d+)\.(\d+)\.(\d+)$/) {
            splice(@$part, -1, 1, sprintf('%x', $1 * 256 + $2), sprintf('%x', $3 * 256 + $4));
        }
    }
    my @groups = (@front, ('0') x (8 - @front - @back), @back);
    return $ip unless @groups == 8 && !grep { !/^[0-9a-f]{1,4}$/ } @groups;
    return join(':', map { sprintf('%x', hex $_) } @groups[0 .. 3]) . '::/64';
}

# Runs $change on an index of the storage folder (the SDBM files
# "$name.dir" and "$name.pag", tied to a hash) under an exclusive lock of
# its own, "$name.lock"; returns ('', what $change returned) or the reason it
# could not be used. Lookups and changes go by key, so they cost the same
# however many records the index holds. An index not made yet is first
# filled by $import (given the new index's hash; it returns '' or why it
# failed) from what an older script kept, in a temporary index
# ("$name.new") that takes the index's name only once complete: an import
# cut short (a time limit on scripts) leaves no index, and the next use goes
# on from where the import got to, which the importer keeps in records of
# its own ("#imported"). The ".pag" file is renamed last, so its presence
# marks a whole index.
sub WithIndex {
    my ($name, $import, $change) = @_;
    require SDBM_File;
    my $folder = StorageFolder();
    mkdir($folder, 0750) unless -d $folder;
    sysopen(my $lock, "$name.lock", O_RDWR | O_CREAT, 0640) or return ("$name.lock: $!");
    flock($lock, LOCK_EX) or return ("$name.lock: $!");
    foreach my $part ("$name.dir", "$name.pag") {
        return ("$part: not a file") if (-e $part || -l $part) && !-f $part;
    }
    if (!-e "$name.pag") {
        my %new;
        tie(%new, 'SDBM_File', "$name.new", O_RDWR | O_CREAT, 0640) or return ("$name.new: $!");
        my $why = $import ? $import->(\%new) : '';
        delete $new{'#imported'};
        untie %new;
        return ($why) if $why ne '';
        rename("$name.new.dir", "$name.dir") or return ("$name.dir: $!");
        rename("$name.new.pag", "$name.pag") or return ("$name.pag: $!");
    }
    my %index;
    tie(%index, 'SDBM_File', $name, O_RDWR | O_CREAT, 0640) or return ("$name: $!");
    my $answer = $change->(\%index);
    untie %index;
    close $lock;
    return ('', $answer);
}

# Reads the lines of an older script's file into an index being made: $each
# gets the index and a line (without its line end) and returns the records
# the line makes (key, text, key, text, ...), the last line of a key
# counting. A line whose records the index cannot hold (a record over 1008
# bytes with its key, say a damaged line with an address thousands of
# characters long) is left out and counted, and the count is reported in
# the server's error log. Returns '' (a missing file has nothing to give) or
# why the file could not be read.
#
# A stop (a time limit on scripts) leaves the import to go on from its last
# mark at the next use. A stop may also lose records written long before:
# SDBM moves half of a full page to a new one in two writes, and what the
# second held is gone when the stop falls between them. So once the whole
# file is read, unless one run read it all, it is read once more, from its
# end, and a line whose key has no record gives it again; read from the end,
# the first line of a key met is its last. This reading only looks records
# up, so a stop costs it nothing and it too goes on from its mark
# ("#checked"); while it gives a record again, the mark says to begin again
# from the end, as a stop then might lose others.
sub ImportLines {
    my ($file, $index, $each) = @_;
    return '' unless -e $file;
    open(my $old, '<', $file) or return "$file: $!";
    binmode $old;
    my ($from, $skipped) = split /\t/, $index->{'#imported'} // '';
    $skipped = 0 unless defined $skipped && $skipped =~ /^\d+$/;
    # The mark of the second reading: a fixed width, so that changing it
    # never moves records.
    my $mark = sub { return sprintf('%020d', $_[0]); };
    if (($index->{'#checked'} // '') !~ /^\d+$/) {
        my $resumed = defined $from && $from =~ /^\d+$/ && $from > 0;
        if ($resumed) { seek($old, $from, 0); } else { $skipped = 0; }
        my $n = 0;
        while (my $line = <$old>) {
            $line =~ s/[\r\n]+$//;
            my @records = $each->($index, $line);
            if (IndexHolds(@records)) {
                for (my $i = 0; $i < @records; $i += 2) { $index->{ $records[$i] } = $records[$i + 1]; }
            } else {
                $skipped++;
            }
            # A line read again after a cut counts as it did: the last line of a
            # key counts, and the lines after it are read again too.
            $index->{'#imported'} = tell($old) . "\t$skipped" if ++$n % 1000 == 0;
        }
        $index->{'#imported'} = tell($old) . "\t$skipped";
        # Read whole by this run, the file has all its records: only a stop
        # loses any.
        $index->{'#checked'} = $mark->($resumed ? -s $old : 0);
    }
    my $end = -s $old;
    my $at = $index->{'#checked'} + 0;
    $at = $end if $at > $end;
    my ($buffer, $start, $n) = ('', $at, 0);
    while ($at > 0) {
        my $cut = length($buffer) > 1 ? rindex($buffer, "\n", length($buffer) - 2) : -1;
        if ($cut < 0 && $start > 0) {
            my $size = $start < 65536 ? $start : 65536;
            $start -= $size;
            my $chunk = '';
            seek($old, $start, 0) or return "$file: $!";
            my $got = read($old, $chunk, $size);
            return "$file: " . ($! || 'it changed while it was read') unless defined $got && $got == $size;
            $buffer = $chunk . $buffer;
            next;
        }
        my $line = substr($buffer, $cut + 1, length($buffer) - $cut - 1, '');
        $at -= length $line;
        $line =~ s/[\r\n]+$//;
        my @records = $each->($index, $line);
        if (IndexHolds(@records)) {
            my @lost;
            for (my $i = 0; $i < @records; $i += 2) {
                push @lost, @records[$i, $i + 1] unless exists $index->{ $records[$i] };
            }
            if (@lost) {
                $index->{'#checked'} = $mark->($end);
                for (my $i = 0; $i < @lost; $i += 2) { $index->{ $lost[$i] } = $lost[$i + 1]; }
                $index->{'#checked'} = $mark->($at);
            }
        }
        $index->{'#checked'} = $mark->($at) if ++$n % 1000 == 0;
    }
    close $old;
    print STDERR "$file: lines left out, too long for the index: $skipped\n" if $skipped;
    delete $index->{'#checked'};
    delete $index->{'#imported'};
    return '';
}

# Whether an index can hold these records (key, text, ...): SDBM keeps a
# record whole, its key and text together at most 1008 bytes.
sub IndexHolds {
    my (@records) = @_;
    for (my $i = 0; $i < @records; $i += 2) {
        return 0 if length($records[$i]) + length($records[$i + 1] // '') > 1008;
    }
    return 1;
}

# Why the storage folder may not be used ('' when it may): it must not lie
# inside the web site, where anyone could fetch its files. It is refused when
# either its path as written (made absolute, ".." taken off as text) or its
# real path (links followed) lies under a folder of the site, as written or
# real: a link inside the site may lead out of it, and one outside into it.
# The site's folders are the server's document root, the folder this
# script is served from (a user's public_html or an alias names another
# folder than the document root) and the folder of the survey's pages. (The hosting service keeps its storage in
# its own protected script folder.) $StorageUse, set by the script, says
# what the refused survey cannot do.
sub StorageProblem {
    return '' if $site_storage eq '1';
    my $root = SiteRoot();
    # A Windows server (IIS sets no DOCUMENT_ROOT) keeps the storage folder
    # under its www folder, where the transfer window finds it; the script
    # folder's permissions keep it from being served.
    return '' if $root eq '' && $NTServer eq 'Y';
    return "The survey cannot $StorageUse: the web server does not say where its web site lies, so the storage folder cannot be checked. The survey's owner must run it on a server that sets DOCUMENT_ROOT or give the script folder in the server profile." if $root eq '';
    my @roots = (TextPath($root), RealPath($root));
    my $served = ServedRoot($root);
    push @roots, TextPath($served), RealPath($served) if $served ne '';
    # The pages' folder is served too, whatever alias names it.
    my $pages = PageFolder();
    push @roots, TextPath($pages), RealPath($pages) if $pages ne '';
    foreach my $path (TextPath(StorageFolder()), RealPath(StorageFolder())) {
        foreach my $top (@roots) {
            return "The survey cannot $StorageUse: its storage folder lies inside the web site, where anyone could read what it holds. The survey's owner must choose a storage folder outside the web site." if Inside($path, $top);
        }
    }
    return '';
}

# The web site's folder: the server's DOCUMENT_ROOT. A Unix server that sets
# none (some CGI wrappers) gets the folder the survey's pages are read from
# less the web folder's path; when that cannot be told either, '' (and the
# storage folder is refused: unchecked, answers might be served to anyone).
sub SiteRoot {
    my $root = $ENV{'DOCUMENT_ROOT'} || '';
    return $root if $root ne '';
    return '' if $NTServer eq 'Y';
    return '' if $page_folder eq '';
    my @folder = split m{/}, TextPath($page_folder =~ m{^/|^[A-Za-z]:} ? $page_folder : "$FindBin::Bin/$page_folder");
    my ($path) = $web_folder_url =~ m{^[A-Za-z][A-Za-z0-9+.-]*://[^/?#]*(/[^?#]*)?};
    foreach my $part (reverse grep { $_ ne '' } split m{/}, defined $path ? $path : '') {
        return '' unless @folder > 1 && lc(pop @folder) eq lc($part);
    }
    my $top = join('/', @folder);
    return $top eq '' ? '/' : $top;
}

# The folder the server maps this script's address from: the script's file
# (SCRIPT_FILENAME) less the folders its address (SCRIPT_NAME) ends with.
# Where the address's first folder names a folder too (an alias "/survey/"
# for a folder survey/), that folder is the top, unless the whole address
# lies under the site's root. '' when the server does not tell.
sub ServedRoot {
    my ($root) = @_;
    my $file = $ENV{'SCRIPT_FILENAME'} || '';
    my $name = $ENV{'SCRIPT_NAME'} || '';
    return '' if $file eq '' || $name eq '';
    my @folder = split m{/}, TextPath($file);
    my @address = grep { $_ ne '' } split m{/}, $name;
    pop @folder;
    pop @address;
    my $last;
    while (@address && @folder > 1 && $folder[-1] eq $address[-1]) {
        $last = pop @folder;
        pop @address;
    }
    my $top = join('/', @folder);
    $top = '/' if $top eq '';
    if (!@address && defined $last && TextPath($top) ne TextPath($root) && RealPath($top) ne RealPath($root)) {
        $top = ($top eq '/' ? '' : $top) . "/$last";
    }
    return $top;
}

# An absolute path with "/" separators, "." and ".." taken off as text, and
# no "/" at the end (but for the top folder itself).
sub TextPath {
    my ($path) = @_;
    $path =~ s{\\}{/}g;
    $path = "$FindBin::Bin/$path" unless $path =~ m{^/} || $path =~ /^[A-Za-z]:/;
    my ($drive) = $path =~ s{^([A-Za-z]:)}{} ? ($1) : ('');
    my @parts;
    foreach my $part (split m{/+}, $path) {
        next if $part eq '' || $part eq '.';
        if ($part eq '..') { pop @parts; } else { push @parts, $part; }
    }
    return $drive . '/' . join('/', @parts);
}

# The real path: links followed, as the system does, as far as the path
# exists (the rest, a folder not made yet, as written).
sub RealPath {
    my ($path) = @_;
    require Cwd;
    my $folder = $path;
    $folder =~ s{\\}{/}g;
    $folder = "$FindBin::Bin/$folder" unless $folder =~ m{^/} || $folder =~ /^[A-Za-z]:/;
    $folder =~ s{/+$}{};
    my $rest = '';
    until (-d $folder) {
        last unless $folder =~ s{/([^/]+)$}{};
        $rest = "/$1$rest";
    }
    $folder = '/' if $folder eq '';
    my $real = Cwd::realpath($folder);
    return TextPath($path) unless defined $real;
    $real =~ s{/+$}{};
    return TextPath($real . $rest);
}

# Whether `path` is `top` or lies under it (letter case ignored on Windows).
sub Inside {
    my ($path, $top) = @_;
    ($path, $top) = (lc $path, lc $top) if $NTServer eq 'Y' || $top =~ /^[A-Za-z]:/;
    $top =~ s{/+$}{};
    return 1 if $top eq '';
    return $path eq $top || index($path, "$top/") == 0;
}
