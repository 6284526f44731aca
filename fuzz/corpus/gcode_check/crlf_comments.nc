G21
(comment ! inside)
G1 X1 ; rest
$H
$X
